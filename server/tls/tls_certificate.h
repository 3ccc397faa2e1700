// TlsCertificate: a certificate chain with its private key, checked and made into a server context
// ready for connections: the names it covers (its DNS names; "*.example.com" for a wildcard) and
// when it expires.
//
//   std::string error;
//   std::optional<TlsCertificate> cert = TlsCertificate::Parse(chain_pem, key_pem, error);
//   if (!cert) log.Error("certificate not used: " + error);   // e.g. "the key does not match"
//   cert->names();  cert->not_after();  cert->context();
//
// Failure: Parse returns nothing and says why in words when the PEM does not parse, holds no
// certificate, or the key does not belong to the certificate; it never throws for bad input.
// Thread-safety: a value once made; its context is shared with the connections using it.
#pragma once

#include <openssl/ssl.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class TlsCertificate {
 public:
  static std::optional<TlsCertificate> Parse(const std::string& chain_pem, const std::string& key_pem,
                                              std::string& error);
  // Reads both files; an unreadable file is an error in the same words as a bad one.
  static std::optional<TlsCertificate> Load(const std::string& chain_file, const std::string& key_file,
                                             std::string& error);

  const std::vector<std::string>& names() const { return names_; }  // lower case
  std::time_t not_after() const { return not_after_; }
  const std::shared_ptr<SSL_CTX>& context() const { return context_; }

 private:
  std::shared_ptr<SSL_CTX> context_;
  std::vector<std::string> names_;
  std::time_t not_after_ = 0;
};

// The expiry of the first certificate in chain_pem, or 0 when it does not parse.
std::time_t CertificateNotAfter(const std::string& chain_pem);

}  // namespace velmora
