// ServingLock: the lock that a running server holds on its installation's data folder for as long as
// it serves, so that a restore can tell that the installation it would replace is in use.
//
//   ServingLock serving = ServingLock::ForServer(installation.data_dir);   // held by the server
//   std::optional<ServingLock> restoring = ServingLock::TryForRestore(target / "data");
//   if (!restoring) -> a server serves the folder: stop it first
//
// The lock is an flock on kServingLockName in the data folder: shared for servers (several may serve
// one folder), exclusive and never waited for by a restore. The kernel drops it with the process,
// however the server ends, so a stale lock file is never taken for a running server. The file itself
// holds nothing; backups leave it out.
// Failure: ForServer throws velmora::Error kPermissionDenied when a restore holds the folder or the
// lock file cannot be opened; TryForRestore throws kPermissionDenied when it cannot open the file.
// A folder that does not exist is locked by nothing (both return an empty lock).
// Thread-safety: a value; one thread at a time.
#pragma once

#include <filesystem>
#include <optional>

namespace velmora {

inline constexpr const char* kServingLockName = "velmora-server.lock";

class ServingLock {
 public:
  static ServingLock ForServer(const std::filesystem::path& data_dir);
  static std::optional<ServingLock> TryForRestore(const std::filesystem::path& data_dir);

  ServingLock() = default;
  ServingLock(ServingLock&& other) noexcept;
  ServingLock& operator=(ServingLock&& other) noexcept;
  ServingLock(const ServingLock&) = delete;
  ServingLock& operator=(const ServingLock&) = delete;
  ~ServingLock();

  bool held() const { return fd_ >= 0; }

 private:
  explicit ServingLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace velmora
