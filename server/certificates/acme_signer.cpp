/*
 * Makes the keys, requests and signatures for ACME with OpenSSL; new keys are on curve P-256.
 * LoadOrCreate reads or creates the account key and stores its public point in x_ and y_. Jwk
 * builds the public key's JSON from these, Thumbprint hashes that JSON, and Sign wraps a payload
 * as a JWS that carries either the JWK or the account URL. MakeCertificateRequest works apart from
 * the account key and returns its own new key with the request.
 */
#include "server/certificates/acme_signer.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmora {
namespace {

// The key is written unencrypted, as no cipher is passed. data points into the BIO's memory, so
// the text is copied before BIO_free.
std::string KeyPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(size));
  BIO_free(bio);
  return text;
}

std::string Coordinate(EVP_PKEY* key, const char* which) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, which, &bn) != 1) throw std::runtime_error("the account key has no EC point");
  unsigned char bytes[32];
  // Pads to the 32 bytes of a P-256 coordinate; a number with leading zero bytes would otherwise
  // come out shorter than a JWK allows.
  BN_bn2binpad(bn, bytes, sizeof bytes);
  BN_free(bn);
  return Base64Url(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes));
}

}  // namespace

// Base64 with "-" and "_" for "+" and "/" and no "=" padding, as JOSE wants. Three bytes give four
// digits, a remainder of one gives two and a remainder of two gives three: "M" (0x4D) becomes
// "TQ".
std::string Base64Url(std::string_view bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto byte = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i + 1 == bytes.size()) {
    unsigned v = byte(i) << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
  } else if (i + 2 == bytes.size()) {
    unsigned v = byte(i) << 16 | byte(i + 1) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

CertificateRequest MakeCertificateRequest(const std::string& name) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> req(X509_REQ_new(), X509_REQ_free);
  if (!key || !req) throw std::runtime_error("OpenSSL could not make a key");
  // In a certificate request, the value 0 stands for version 1.
  X509_REQ_set_version(req.get(), 0);
  X509_NAME* subject = X509_REQ_get_subject_name(req.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(name.c_str()), -1,
                             -1, 0);
  X509_REQ_set_pubkey(req.get(), key.get());
  STACK_OF(X509_EXTENSION)* extensions = sk_X509_EXTENSION_new_null();
  // The name also goes into subjectAltName, because TLS clients match that rather than the CN.
  std::string san = "DNS:" + name;
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, san.c_str());
  sk_X509_EXTENSION_push(extensions, ext);
  X509_REQ_add_extensions(req.get(), extensions);
  // The request holds its own encoding of the extensions by now, so the stack and its entries are
  // still to be freed here.
  sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
  if (X509_REQ_sign(req.get(), key.get(), EVP_sha256()) <= 0) throw std::runtime_error("the request could not be signed");
  unsigned char* der = nullptr;
  // With der null, OpenSSL allocates the buffer itself, hence the OPENSSL_free once the bytes are
  // encoded.
  int length = i2d_X509_REQ(req.get(), &der);
  std::string csr = Base64Url(std::string_view(reinterpret_cast<char*>(der), static_cast<size_t>(length)));
  OPENSSL_free(der);
  return {KeyPem(key.get()), csr};
}

AcmeSigner AcmeSigner::LoadOrCreate(const std::filesystem::path& key_file) {
  AcmeSigner signer;
  std::ifstream in(key_file, std::ios::binary);
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    std::string pem = text.str();
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    signer.key_.reset(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr), EVP_PKEY_free);
    BIO_free(bio);
    // A failed parse leaves entries in the thread's OpenSSL error queue, where later code could
    // take them for its own.
    ERR_clear_error();
    if (!signer.key_) throw std::runtime_error(key_file.string() + " holds no readable account key");
  } else {
    signer.key_.reset(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!signer.key_) throw std::runtime_error("OpenSSL could not make the account key");
    std::filesystem::create_directories(key_file.parent_path());
    // Another host on the shared folder may make its key at the same moment: the first file wins.
    std::string temp = key_file.string() + ".new." + std::to_string(getpid());
    // Mode 0600 keeps the private key to its owner; the hard link made below names the same file,
    // so the mode carries over.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string pem = KeyPem(signer.key_.get());
    if (fd < 0 || ::write(fd, pem.data(), pem.size()) != static_cast<ssize_t>(pem.size())) {
      if (fd >= 0) ::close(fd);
      throw std::runtime_error("cannot write " + temp);
    }
    ::close(fd);
    // link fails when key_file exists, where rename would replace it. The host that comes second
    // drops its own key and reads the first one's, so both use the same account.
    if (::link(temp.c_str(), key_file.c_str()) != 0) {
      ::unlink(temp.c_str());
      return LoadOrCreate(key_file);
    }
    ::unlink(temp.c_str());
  }
  signer.x_ = Coordinate(signer.key_.get(), OSSL_PKEY_PARAM_EC_PUB_X);
  signer.y_ = Coordinate(signer.key_.get(), OSSL_PKEY_PARAM_EC_PUB_Y);
  return signer;
}

// The members stand in alphabetical order without spaces, as the JWK thumbprint requires; another
// order would change Thumbprint and the challenge answer built from it.
std::string AcmeSigner::Jwk() const {
  return R"({"crv":"P-256","kty":"EC","x":")" + x_ + R"(","y":")" + y_ + R"("})";
}

std::string AcmeSigner::Thumbprint() const {
  std::string jwk = Jwk();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(jwk.data()), jwk.size(), digest);
  return Base64Url(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

std::string AcmeSigner::Sign(const std::string& url, const std::string& nonce, const std::string& payload,
                             const std::string& kid) const {
  // The url and nonce come from the certificate authority's answers: only printable characters
  // without quotes or backslashes go into the header.
  for (const std::string* text : {&url, &nonce, &kid}) {
    for (char c : *text) {
      if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) throw std::runtime_error("bad URL or nonce");
    }
  }
  std::string header = R"({"alg":"ES256","nonce":")" + nonce + R"(","url":")" + url + "\",";
  // The header holds either jwk or kid, not both: an empty kid embeds the whole public key.
  header += kid.empty() ? "\"jwk\":" + Jwk() + "}" : "\"kid\":\"" + kid + "\"}";
  std::string protected64 = Base64Url(header);
  std::string payload64 = Base64Url(payload);
  // The signature covers the two encoded texts joined by a dot, so exactly these strings must go
  // into the result.
  std::string input = protected64 + "." + payload64;

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The first EVP_DigestSign call has no output buffer and only asks for the largest size; the
  // second signs and sets the real length, which can be smaller.
  size_t der_length = 0;
  if (EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
      EVP_DigestSign(md.get(), nullptr, &der_length, reinterpret_cast<const unsigned char*>(input.data()),
                     input.size()) != 1) {
    throw std::runtime_error("signing failed");
  }
  std::string der(der_length, '\0');
  if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(der.data()), &der_length,
                     reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1) {
    throw std::runtime_error("signing failed");
  }
  // JWS wants r and s as two 32-byte numbers, not OpenSSL's DER sequence.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der_length)),
                                                             ECDSA_SIG_free);
  if (!sig) throw std::runtime_error("signing failed");
  unsigned char raw[64];
  // Padding keeps s at raw[32] even when r has leading zero bytes.
  BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), raw, 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), raw + 32, 32);
  return R"({"protected":")" + protected64 + R"(","payload":")" + payload64 + R"(","signature":")" +
         Base64Url(std::string_view(reinterpret_cast<char*>(raw), sizeof raw)) + "\"}";
}

}  // namespace velmora
