/*
 * Takes an flock on a lock file in a data folder and ties it to an object that owns the
 * descriptor. Both factories open the file the same way and ask for the lock without waiting. They
 * differ in the kind of lock and in how they report a refusal: an exception for a server, an empty
 * optional for a restore. Closing the descriptor gives the lock up.
 */
#include "backup/serving_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/error.h"

namespace velmora {
namespace {

// The open lock file of the folder; -1 when the folder does not exist.
int OpenLockFile(const std::filesystem::path& data_dir) {
  std::error_code ec;
  if (data_dir.empty() || !std::filesystem::is_directory(data_dir, ec)) return -1;
  const std::filesystem::path file = data_dir / kServingLockName;
  // O_CLOEXEC matters to the lock itself: a program started from this process would otherwise
  // inherit the descriptor and keep the lock alive after it is closed here.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    throw Error(err::kPermissionDenied, "cannot open the lock file " + file.string() + ": " + std::strerror(errno));
  }
  return fd;
}

// flock, retried when a signal interrupts it; false when another holder keeps it from being taken.
bool Lock(int fd, int how) {
  for (;;) {
    if (::flock(fd, how | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

ServingLock ServingLock::ForServer(const std::filesystem::path& data_dir) {
  int fd = OpenLockFile(data_dir);
  if (fd < 0) return ServingLock();
  if (!Lock(fd, LOCK_SH)) {
    ::close(fd);
    throw Error(err::kPermissionDenied, "a restore is replacing the installation of " + data_dir.string() +
                                            "; start the server once it has finished");
  }
  return ServingLock(fd);
}

std::optional<ServingLock> ServingLock::TryForRestore(const std::filesystem::path& data_dir) {
  int fd = OpenLockFile(data_dir);
  // A filled optional with an empty lock means there is nothing to lock; nullopt means in use.
  if (fd < 0) return ServingLock();
  if (!Lock(fd, LOCK_EX)) {
    ::close(fd);
    return std::nullopt;
  }
  return ServingLock(fd);
}

ServingLock::ServingLock(ServingLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ServingLock& ServingLock::operator=(ServingLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ServingLock::~ServingLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace velmora
