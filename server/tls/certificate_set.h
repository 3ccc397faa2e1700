// CertificateSet: the certificates the TLS front serves, and the choice among them by the name the
// client asks for (SNI): a certificate naming the host exactly, else one whose wildcard covers it
// ("*.example.com" covers "shop.example.com", not "example.com" nor "a.b.example.com"), else the
// installation's own (the default), which also answers clients that send no name.
//
//   CertificateSet set;
//   set.Put("", own_certificate);               // the default
//   set.Put("shop.example.com", stored);        // keyed by where it came from
//   set.Attach(base_ctx);                       // the handshake asks the set from now on
//   set.Covers("shop.example.com") == true;     // a certificate other than the default names it
//
// Thread-safety: every member may be called from any thread; a handshake under way keeps the
// certificate it was given while Put replaces it.
#pragma once

#include <openssl/ssl.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "server/tls/tls_certificate.h"

namespace velmora {

class CertificateSet {
 public:
  void Put(const std::string& key, TlsCertificate certificate);
  void Drop(const std::string& key);
  bool Has(const std::string& key) const;
  // The context for the name (empty: the default); null when there is not even a default.
  std::shared_ptr<SSL_CTX> Select(std::string_view name) const;
  // True when a certificate names the host itself or by wildcard (the default included when it does).
  bool Covers(std::string_view host) const;
  // Makes the handshakes on contexts made from base choose their certificate here.
  void Attach(SSL_CTX* base);

 private:
  void Index();  // REQUIRES: mutex_ held
  std::shared_ptr<SSL_CTX> Find(const std::string& name) const;  // REQUIRES: mutex_ held

  mutable std::mutex mutex_;
  std::map<std::string, TlsCertificate> by_key_;
  std::map<std::string, std::shared_ptr<SSL_CTX>, std::less<>> by_name_;  // exact and "*.suffix"
};

}  // namespace velmora
