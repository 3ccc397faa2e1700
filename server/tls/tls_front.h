// TlsFront: what the HTTPS listener's connections share: the TLS context they are made from (the
// policy of tls_policy.h) and the certificates chosen by name: the installation's own (the files
// tls_certificate and tls_key, also the certificate for clients that send no name) and every one
// stored in the certificate folder (NAME.crt with NAME.key, written by the certificate orders or
// put there by the operator).
//
//   TlsFront front({.certificate = "own.crt", .key = "own.key", .folder = data / "certificates"}, log);
//   front.Reload(TlsFront::kAll);        // at start and on SIGHUP
//   front.Reload(TlsFront::kChanged);    // after a certificate was stored here or by another host
//   ssl::stream<tcp::socket&> stream(socket, front.context());
//
// Failure: a file that does not parse, or a key that does not match its certificate, is logged and
// the certificate loaded before from that place stays in use; nothing here throws after
// construction. A private key readable by others than its owner is logged as a warning.
// Thread-safety: Reload and Covers may be called from any thread, also while handshakes run.
#pragma once

#include <boost/asio/ssl/context.hpp>

#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "server/log/request_log.h"
#include "server/tls/certificate_set.h"

namespace velmora {

struct TlsFrontFiles {
  std::filesystem::path certificate;  // the installation's own chain (PEM); may be empty
  std::filesystem::path key;
  std::filesystem::path folder;       // stored certificates; may be missing
};

class TlsFront {
 public:
  enum Scope { kAll, kChanged };

  TlsFront(TlsFrontFiles files, RequestLog& log);
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  boost::asio::ssl::context& context() { return context_; }
  void Reload(Scope scope);
  // True when a certificate names the host (so that plain HTTP for it may move to HTTPS).
  bool Covers(std::string_view host) const { return set_.Covers(host); }
  const CertificateSet& certificates() const { return set_; }

 private:
  using Stamp = std::pair<std::filesystem::file_time_type, std::filesystem::file_time_type>;
  // Loads one pair into the set under key when it changed since the last time (or always).
  void LoadPair(const std::string& key, const std::filesystem::path& chain, const std::filesystem::path& key_file,
                bool always);

  TlsFrontFiles files_;
  RequestLog& log_;
  boost::asio::ssl::context context_;
  CertificateSet set_;
  std::mutex reload_mutex_;
  std::map<std::string, Stamp> loaded_;  // what each key was last loaded from; under reload_mutex_
};

}  // namespace velmora
