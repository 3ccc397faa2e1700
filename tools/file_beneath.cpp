/*
 * Opens a chain of folders one part at a time and then reads or replaces a single file by its name
 * relative to the last folder's descriptor. The constructor does the walk and keeps only that
 * descriptor; a failed step leaves it at -1, which Exists answers with false and Read and Replace
 * with an error. Because later calls use the descriptor and not the path, renaming or swapping a
 * folder on the way does not redirect them.
 */
#include "tools/file_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

#include "platform/error.h"
#include "platform/file_io.h"

namespace velmora {
namespace {

// O_NOFOLLOW guards only the last component of a path, which is why the constructor opens one part
// per call.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

[[noreturn]] void Refuse(const std::string& shown, std::string_view why) {
  throw Error(err::kPermissionDenied, "Permission denied: " + shown + " " + std::string(why), "FileBeneath");
}

}  // namespace

FileBeneath::FileBeneath(const std::string& folder, std::vector<std::string> parts) : shown_(folder) {
  for (const std::string& part : parts) shown_ += "/" + part;
  if (parts.empty()) return;
  name_ = parts.back();
  parts.pop_back();
  int fd = open(folder.c_str(), kFolderFlags);
  // For {"css", "site.css"} only "css" is opened here. Once a step fails, fd is -1 and its parent
  // is already closed.
  for (const std::string& part : parts) {
    if (fd < 0) break;
    const int next = openat(fd, part.c_str(), kFolderFlags);
    close(fd);
    fd = next;
  }
  folder_fd_ = fd;
}

FileBeneath::~FileBeneath() {
  if (folder_fd_ >= 0) close(folder_fd_);
}

bool FileBeneath::Exists() const {
  struct stat st;
  return Reachable() && fstatat(folder_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> FileBeneath::Read(size_t max_bytes) const {
  if (!Reachable()) throw Error(err::kPathNotFound, "Path not found: " + shown_, "FileBeneath");
  // O_NONBLOCK: a pipe in the file's place does not hold the request; it is refused below.
  Fd file{openat(folder_fd_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) file_io::ThrowErrno(errno, "Cannot read", shown_);
  struct stat st;
  // The check is on the open descriptor, so it concerns the very file that is read below.
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) Refuse(shown_, "is no regular file");
  if (static_cast<uint64_t>(st.st_size) > max_bytes) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  while (true) {
    const ssize_t n = read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      file_io::ThrowErrno(errno, "Cannot read", shown_);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    // The file may grow after fstat, so the limit is checked again on what was read; exactly
    // max_bytes still passes.
    if (bytes.size() > max_bytes) return std::nullopt;
  }
  return bytes;
}

void FileBeneath::Replace(std::string_view bytes) const {
  if (!Reachable()) throw Error(err::kPathNotFound, "Path not found: " + shown_, "FileBeneath");
  struct stat st;
  mode_t mode = 0644;
  if (fstatat(folder_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode)) Refuse(shown_, "is no regular file");
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    file_io::ThrowErrno(errno, "Cannot write", shown_);
  }
  // The temporary file is named as the installation's other writers name theirs, so that one left
  // behind by a killed process is recognised as abandoned.
  static std::atomic<uint64_t> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string temp;
  Fd file;
  for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
    temp = "." + name_ + "." + std::to_string(getpid()) + "." + std::to_string(counter.fetch_add(1)) + "." +
           std::to_string(random() % 1000000) + ".tmp";
    // O_EXCL fails on a name already taken, and the loop then tries another. Mode 0600 keeps the
    // unfinished text from other users until fchmod.
    file.fd = openat(folder_fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file.fd < 0 && errno != EEXIST) file_io::ThrowErrno(errno, "Cannot write", shown_);
  }
  if (file.fd < 0) file_io::ThrowErrno(EEXIST, "Cannot create a temporary file for", shown_);
  try {
    for (size_t written = 0; written < bytes.size();) {
      const ssize_t n = write(file.fd, bytes.data() + written, bytes.size() - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        file_io::ThrowErrno(errno, "Cannot write", shown_);
      }
      written += static_cast<size_t>(n);
    }
    if (fchmod(file.fd, mode) != 0) file_io::ThrowErrno(errno, "Cannot write", shown_);
    const int fd = file.fd;
    // The descriptor is given up before close, so that the destructor cannot close the same number
    // again if close reports an error.
    file.fd = -1;
    if (close(fd) != 0) file_io::ThrowErrno(errno, "Cannot write", shown_);
    // renameat replaces whatever stands at the name in this folder (a link is replaced, not
    // followed), and the folder is the one opened above, whatever has been swapped since.
    if (renameat(folder_fd_, temp.c_str(), folder_fd_, name_.c_str()) != 0) {
      file_io::ThrowErrno(errno, "Cannot write", shown_);
    }
  } catch (...) {
    // The file's own name has not been touched when a step above fails; only the temporary file
    // goes.
    unlinkat(folder_fd_, temp.c_str(), 0);
    throw;
  }
}

}  // namespace velmora
