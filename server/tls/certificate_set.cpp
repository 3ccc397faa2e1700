/*
 * Answers the server name callback of OpenSSL with the certificate context that fits the requested
 * name. by_key_ holds what was put in, and by_name_ is derived from it: Put and Drop change the
 * first and rebuild the second under one lock, so lookups never see them disagree. A handshake
 * goes from ChooseByName through Select to Find, and falls back to the certificate under the empty
 * key.
 */
#include "server/tls/certificate_set.h"

#include <algorithm>
#include <cctype>

namespace velmora {
namespace {

// Brings a requested name to the lower-case form of the index and drops one closing dot:
// "Shop.Example.COM." becomes "shop.example.com".
std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

int ChooseByName(SSL* ssl, int*, void* arg) {
  const auto* set = static_cast<const CertificateSet*>(arg);
  const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
  std::shared_ptr<SSL_CTX> chosen = set->Select(name == nullptr ? "" : name);
  // Without a match or a default there is nothing to present, so the handshake is ended.
  if (!chosen) return SSL_TLSEXT_ERR_ALERT_FATAL;
  // The connection holds its own reference: a certificate replaced meanwhile stays alive for it.
  SSL_set_SSL_CTX(ssl, chosen.get());
  return SSL_TLSEXT_ERR_OK;
}

}  // namespace

void CertificateSet::Put(const std::string& key, TlsCertificate certificate) {
  std::lock_guard<std::mutex> lock(mutex_);
  by_key_.insert_or_assign(key, std::move(certificate));
  Index();
}

void CertificateSet::Drop(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  by_key_.erase(key);
  Index();
}

bool CertificateSet::Has(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return by_key_.count(key) != 0;
}

// Rebuilt from scratch, so that when a certificate goes, a name it shared returns to the other
// holder. If two certificates under non-empty keys claim one name, the later key in map order
// wins.
void CertificateSet::Index() {
  by_name_.clear();
  // Named certificates first; the default's names only where no other certificate claims them.
  for (const auto& [key, cert] : by_key_) {
    if (key.empty()) continue;
    for (const std::string& name : cert.names()) by_name_.insert_or_assign(name, cert.context());
  }
  if (auto own = by_key_.find(""); own != by_key_.end()) {
    for (const std::string& name : own->second.names()) by_name_.emplace(name, own->second.context());
  }
}

std::shared_ptr<SSL_CTX> CertificateSet::Find(const std::string& name) const {
  if (name.empty()) return nullptr;
  if (auto exact = by_name_.find(name); exact != by_name_.end()) return exact->second;
  // Only the first label is replaced: "a.b.example.com" looks for "*.b.example.com" and nothing
  // shorter. A name that starts with a dot has no label to replace.
  size_t dot = name.find('.');
  if (dot == std::string::npos || dot == 0) return nullptr;
  if (auto wild = by_name_.find("*" + name.substr(dot)); wild != by_name_.end()) return wild->second;
  return nullptr;
}

std::shared_ptr<SSL_CTX> CertificateSet::Select(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::shared_ptr<SSL_CTX> found = Find(Lower(name))) return found;
  auto own = by_key_.find("");
  return own == by_key_.end() ? nullptr : own->second.context();
}

bool CertificateSet::Covers(std::string_view host) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Find(Lower(host)) != nullptr;
}

void CertificateSet::Attach(SSL_CTX* base) {
  SSL_CTX_set_tlsext_servername_callback(base, ChooseByName);
  // OpenSSL keeps the bare pointer, so this set must outlive the handshakes made from base.
  SSL_CTX_set_tlsext_servername_arg(base, this);
}

}  // namespace velmora
