/*
 * Makes a server context out of a PEM chain and its private key, and notes the names and expiry of
 * the first certificate. Load reads the two files and hands their text to Parse, which fills a
 * fresh context and returns a result only after OpenSSL has accepted the pair. Problems come back
 * as an empty optional with the reason in error. The owning pointers release the OpenSSL objects
 * on every way out.
 */
#include "server/tls/tls_certificate.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "server/tls/tls_policy.h"

namespace velmora {
namespace {

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Cert = std::unique_ptr<X509, X509Free>;

// The BIO reads straight from the string's memory without copying it, so text must stay alive and
// unchanged as long as the BIO is in use.
Bio MemoryBio(const std::string& text) { return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size()))); }

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::vector<std::string> DnsNames(X509* cert) {
  std::vector<std::string> names;
  auto* general = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  if (general != nullptr) {
    for (int i = 0; i < sk_GENERAL_NAME_num(general); ++i) {
      const GENERAL_NAME* name = sk_GENERAL_NAME_value(general, i);
      if (name->type != GEN_DNS) continue;
      const ASN1_IA5STRING* dns = name->d.dNSName;
      names.push_back(Lower(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)),
                                        static_cast<size_t>(ASN1_STRING_length(dns)))));
    }
    // X509_get_ext_d2i returned a decoded copy that belongs to the caller.
    GENERAL_NAMES_free(general);
  }
  // The common name counts only when the certificate lists no DNS names at all; it is not added to
  // a list that exists.
  if (names.empty()) {
    char common[256] = "";
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, common, sizeof common) > 0) {
      names.push_back(Lower(common));
    }
  }
  return names;
}

std::time_t NotAfter(X509* cert) {
  std::tm tm{};
  if (ASN1_TIME_to_tm(X509_get0_notAfter(cert), &tm) != 1) return 0;
  // The expiry is given in UTC, so timegm is needed: mktime would shift it by the host's time
  // zone.
  return timegm(&tm);
}

// Leaves text untouched when the file cannot be opened. An empty file counts as read and is then
// refused by Parse.
bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

}  // namespace

std::time_t CertificateNotAfter(const std::string& chain_pem) {
  Bio bio = MemoryBio(chain_pem);
  Cert leaf(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  // A failed read leaves entries in the thread's OpenSSL error queue, where a later TLS call on
  // the same thread could mistake them for its own.
  ERR_clear_error();
  return leaf ? NotAfter(leaf.get()) : 0;
}

std::optional<TlsCertificate> TlsCertificate::Parse(const std::string& chain_pem, const std::string& key_pem,
                                                     std::string& error) {
  Bio chain_bio = MemoryBio(chain_pem);
  Cert leaf(PEM_read_bio_X509(chain_bio.get(), nullptr, nullptr, nullptr));
  if (!leaf) {
    ERR_clear_error();
    error = "the certificate file holds no readable certificate";
    return std::nullopt;
  }
  // Reading goes on in the same BIO, right after the first certificate. The server's own
  // certificate must therefore come first in the text, and the rest is sent along as its chain.
  std::vector<Cert> chain;
  while (X509* next = PEM_read_bio_X509(chain_bio.get(), nullptr, nullptr, nullptr)) chain.emplace_back(next);
  // The loop ends by a failed read even when the text is fine, because reaching the end also
  // queues an error.
  ERR_clear_error();
  Bio key_bio = MemoryBio(key_pem);
  std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
  if (!key) {
    ERR_clear_error();
    error = "the key file holds no readable private key";
    return std::nullopt;
  }
  std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!context) {
    error = "OpenSSL could not make a context";
    return std::nullopt;
  }
  try {
    // The policy reports trouble by throwing; it is caught here so that callers see a reason in
    // error instead of an exception.
    ApplyTlsPolicy(context.get());
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
  // The certificate goes in first: chain certificates attach to the current one, and the key is
  // compared with it. After a failure, ok skips the remaining calls.
  bool ok = SSL_CTX_use_certificate(context.get(), leaf.get()) == 1;
  // add1 takes a reference of its own, so chain may still release its certificates when Parse
  // returns.
  for (const Cert& c : chain) ok = ok && SSL_CTX_add1_chain_cert(context.get(), c.get()) == 1;
  ok = ok && SSL_CTX_use_PrivateKey(context.get(), key.get()) == 1;
  if (!ok || SSL_CTX_check_private_key(context.get()) != 1) {
    ERR_clear_error();
    error = "the private key does not belong to the certificate";
    return std::nullopt;
  }
  TlsCertificate result;
  result.context_ = std::move(context);
  result.names_ = DnsNames(leaf.get());
  result.not_after_ = NotAfter(leaf.get());
  return result;
}

std::optional<TlsCertificate> TlsCertificate::Load(const std::string& chain_file, const std::string& key_file,
                                                    std::string& error) {
  std::string chain;
  std::string key;
  if (!ReadFile(chain_file, chain)) {
    error = "cannot read " + chain_file;
    return std::nullopt;
  }
  if (!ReadFile(key_file, key)) {
    error = "cannot read " + key_file;
    return std::nullopt;
  }
  std::optional<TlsCertificate> cert = Parse(chain, key, error);
  // Parse does not know where its text came from, so the chain's path is put in front to tell the
  // operator which pair was refused.
  if (!cert) error = chain_file + ": " + error;
  return cert;
}

}  // namespace velmora
