// Certificates made by the tests with OpenSSL, and a TLS client that reports what the server did:
// the protocol, ALPN, the certificate's names, whether the session resumed, and the bytes served.
//
//   TestCa ca;                                                     // a self-signed root
//   TestPem site = ca.Issue({"shop.example.test"}, 90 * 86400);    // chain and key (PEM)
//   TlsResult r = TlsGet(port, {.sni = "shop.example.test", .ca_pem = ca.pem()}, "GET / HTTP/1.1...");
//   r.connected, r.names, r.alpn, r.verified, r.response
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

struct TestPem {
  std::string chain;
  std::string key;
};

inline std::string ToPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(size));
  BIO_free(bio);
  return text;
}

inline std::string KeyToPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(size));
  BIO_free(bio);
  return text;
}

class TestCa {
 public:
  TestCa() {
    key_ = EVP_EC_gen("P-256");
    cert_ = Make("Velmora Test Root", {}, 3650 * 86400L, key_, nullptr, true);
  }
  ~TestCa() {
    X509_free(cert_);
    EVP_PKEY_free(key_);
  }
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  std::string pem() const { return ToPem(cert_); }

  // A leaf for the names (the first is its common name), valid from an hour ago for `seconds`.
  TestPem Issue(const std::vector<std::string>& names, long seconds) const {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* leaf = Make(names.front(), names, seconds, key, this, false);
    TestPem out{ToPem(leaf), KeyToPem(key)};
    X509_free(leaf);
    EVP_PKEY_free(key);
    return out;
  }

 private:
  X509* Make(const std::string& common, const std::vector<std::string>& names, long seconds, EVP_PKEY* key,
             const TestCa* issuer, bool ca) const {
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++ + std::time(nullptr));
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), seconds);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer->cert_) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer ? issuer->cert_ : cert, cert, nullptr, nullptr, 0);
    auto add = [&](int nid, const std::string& value) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    };
    if (ca) {
      add(NID_basic_constraints, "critical,CA:TRUE");
      add(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
      std::string san;
      for (const std::string& n : names) san += (san.empty() ? "DNS:" : ",DNS:") + n;
      add(NID_subject_alt_name, san);
      add(NID_ext_key_usage, "serverAuth");
    }
    X509_sign(cert, issuer ? issuer->key_ : key, EVP_sha256());
    return cert;
  }

  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
};

struct TlsOptions {
  std::string sni;            // empty: no name sent
  std::string ca_pem;         // root to verify against; empty: no verification
  int min_version = 0;        // e.g. TLS1_VERSION; 0: OpenSSL's default
  int max_version = 0;
  std::string alpn = "http/1.1";  // offered protocol; empty: none
  SSL_SESSION* resume = nullptr;  // a session to resume
};

struct TlsResult {
  bool connected = false;
  bool verified = false;
  bool resumed = false;
  std::string alpn;
  std::string protocol;
  std::vector<std::string> names;  // DNS names of the server's certificate
  std::string response;
  SSL_SESSION* session = nullptr;  // owned by the caller (SSL_SESSION_free)
};

// Connects to 127.0.0.1:port, sends `request` and reads until the server closes (or 10 s pass).
inline TlsResult TlsGet(int port, const TlsOptions& options, const std::string& request) {
  TlsResult result;
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  // The test's own clients may speak the old protocols, to see them refused.
  SSL_CTX_set_security_level(ctx, 0);
  if (options.min_version) SSL_CTX_set_min_proto_version(ctx, options.min_version);
  if (options.max_version) SSL_CTX_set_max_proto_version(ctx, options.max_version);
  if (!options.ca_pem.empty()) {
    BIO* bio = BIO_new_mem_buf(options.ca_pem.data(), static_cast<int>(options.ca_pem.size()));
    X509* root = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), root);
    X509_free(root);
    BIO_free(bio);
  }
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    SSL_CTX_free(ctx);
    return result;
  }
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  if (!options.sni.empty()) {
    SSL_set_tlsext_host_name(ssl, options.sni.c_str());
    SSL_set1_host(ssl, options.sni.c_str());
  }
  if (!options.alpn.empty()) {
    std::string wire = std::string(1, static_cast<char>(options.alpn.size())) + options.alpn;
    SSL_set_alpn_protos(ssl, reinterpret_cast<const unsigned char*>(wire.data()), static_cast<unsigned>(wire.size()));
  }
  if (options.resume) SSL_set_session(ssl, options.resume);
  if (SSL_connect(ssl) == 1) {
    result.connected = true;
    result.resumed = SSL_session_reused(ssl) == 1;
    result.protocol = SSL_get_version(ssl);
    result.verified = !options.ca_pem.empty() && SSL_get_verify_result(ssl) == X509_V_OK;
    const unsigned char* chosen = nullptr;
    unsigned chosen_length = 0;
    SSL_get0_alpn_selected(ssl, &chosen, &chosen_length);
    result.alpn.assign(reinterpret_cast<const char*>(chosen), chosen_length);
    if (X509* peer = SSL_get1_peer_certificate(ssl)) {
      auto* general = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(peer, NID_subject_alt_name, nullptr, nullptr));
      for (int i = 0; general && i < sk_GENERAL_NAME_num(general); ++i) {
        const GENERAL_NAME* n = sk_GENERAL_NAME_value(general, i);
        if (n->type == GEN_DNS) {
          result.names.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(n->d.dNSName)),
                                    ASN1_STRING_length(n->d.dNSName));
        }
      }
      GENERAL_NAMES_free(general);
      X509_free(peer);
    }
    if (!request.empty()) {
      SSL_write(ssl, request.data(), static_cast<int>(request.size()));
      char buffer[16384];
      int n;
      while ((n = SSL_read(ssl, buffer, sizeof buffer)) > 0) result.response.append(buffer, static_cast<size_t>(n));
    }
    // TLS 1.3 tickets arrive after the handshake; the read above has taken them.
    result.session = SSL_get1_session(ssl);
    SSL_shutdown(ssl);
  }
  ERR_clear_error();
  SSL_free(ssl);
  close(fd);
  SSL_CTX_free(ctx);
  return result;
}

}  // namespace velmora::testing
