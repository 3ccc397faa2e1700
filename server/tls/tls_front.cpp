#include "server/tls/tls_front.h"

#include <sys/stat.h>

#include <set>
#include <system_error>

#include "server/tls/tls_policy.h"

namespace velmora {

namespace fs = std::filesystem;

TlsFront::TlsFront(TlsFrontFiles files, RequestLog& log)
    : files_(std::move(files)), log_(log), context_(boost::asio::ssl::context::tls_server) {
  // The connections start on this context; the certificate comes from the set during the handshake,
  // and sessions are cached (and tickets made) here, so they resume whatever certificate served them.
  ApplyTlsPolicy(context_.native_handle());
  set_.Attach(context_.native_handle());
}

void TlsFront::LoadPair(const std::string& key, const fs::path& chain, const fs::path& key_file, bool always) {
  std::error_code ec1;
  std::error_code ec2;
  Stamp stamp{fs::last_write_time(chain, ec1), fs::last_write_time(key_file, ec2)};
  auto before = loaded_.find(key);
  if (!always && before != loaded_.end() && before->second == stamp) return;
  struct stat info {};
  if (::stat(key_file.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
    log_.Error("warning: the private key " + key_file.string() + " is readable by others than its owner (chmod 600)");
  }
  std::string error;
  std::optional<TlsCertificate> cert = TlsCertificate::Load(chain.string(), key_file.string(), error);
  // The stamp is noted either way: a broken file is reported once, not at every look.
  loaded_[key] = stamp;
  if (!cert) {
    log_.Error("certificate not loaded, " + std::string(set_.Has(key) ? "the previous one stays in use: " : "") +
               error);
    return;
  }
  set_.Put(key, std::move(*cert));
  log_.Info("certificate loaded: " + chain.string());
}

void TlsFront::Reload(Scope scope) {
  std::lock_guard<std::mutex> lock(reload_mutex_);
  const bool always = scope == kAll;
  if (!files_.certificate.empty()) LoadPair("", files_.certificate, files_.key, always);
  std::set<std::string> present;
  std::error_code ec;
  if (!files_.folder.empty() && fs::is_directory(files_.folder, ec)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(files_.folder, ec)) {
      const fs::path& path = entry.path();
      if (path.extension() != ".crt") continue;
      fs::path key_file = path;
      key_file.replace_extension(".key");
      const std::string key = "stored:" + path.stem().string();
      present.insert(key);
      LoadPair(key, path, key_file, always);
    }
  }
  // A stored certificate whose file went away is no longer served.
  for (auto it = loaded_.begin(); it != loaded_.end();) {
    if (!it->first.empty() && present.count(it->first) == 0) {
      set_.Drop(it->first);
      it = loaded_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace velmora
