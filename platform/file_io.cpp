/*
 * Turns a path as a page writes it into the path that exists on a case-sensitive disk, and reads
 * or replaces whole files. WriteFileReplacing and CopyFileReplacing both end in ReplaceWith, which
 * fills a temporary file from CreateTemporaryBeside, closes it and renames it over the target. The
 * stat helpers report failure as nullopt, while failed writes and renames go through ThrowErrno,
 * which picks the error number from errno. IsAbandonedTemporary takes apart the names that
 * CreateTemporaryBeside builds, so the two must change together.
 */
#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/error.h"

namespace velmora::file_io {
namespace {

// Folds just A to Z, whatever the locale; other bytes, such as those of accented letters, must be
// equal as they stand.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The entry of the folder that matches name without regard to case (first in byte order), if any.
std::optional<std::string> FindIgnoringCase(const std::string& folder, std::string_view name) {
  // A folder that cannot be opened counts as holding no match, so ResolvePath then keeps the name
  // as given.
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir)) {
    std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    // The order of readdir is arbitrary, so the whole folder is read and the smallest name kept:
    // with "Index.htm" and "INDEX.htm" present, "index.htm" finds "INDEX.htm". The name is copied
    // because the next readdir may reuse the entry.
    if (SameIgnoringCase(candidate, name) && (!best || candidate < *best)) best = std::string(candidate);
  }
  closedir(dir);
  return best;
}

// Closes the descriptor when the scope ends, also on a throw; -1 means there is nothing to close.
struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

// write may take fewer bytes than asked for, so each round goes on from the first byte not yet
// written. A call interrupted by a signal is repeated.
void WriteAll(int fd, const char* data, size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "Cannot write", path);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Creates a new, empty temporary file beside the target; its permission bits follow the umask.
int CreateTemporaryBeside(const std::string& target, std::string* temp_path) {
  // The counter is shared by the threads of the process and the pid tells processes apart, so
  // "index.htm" may give ".index.htm.4321.0.77.tmp".
  static std::atomic<uint64_t> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  // The target's own folder is used because rename cannot move a file to another file system.
  const std::string folder = ParentOf(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "." + NameOf(target) + "." + std::to_string(getpid()) + "." +
                             std::to_string(counter.fetch_add(1)) + "." + std::to_string(random() % 1000000) +
                             ".tmp";
    *temp_path = JoinPath(folder, name);
    // O_EXCL makes open fail instead of taking over an existing file, so a name clash just costs
    // another attempt.
    const int fd = open(temp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) ThrowErrno(errno, "Cannot write", target);
  }
  ThrowErrno(EEXIST, "Cannot create a temporary file for", target);
}

// Checks that the folder exists (kPathNotFound otherwise) and that the target is not a folder or a
// read-only file (kPermissionDenied). Returns the target's current status when it exists.
std::optional<struct stat> CheckWritable(const std::string& path) {
  const std::string folder = ParentOf(path);
  std::optional<struct stat> parent = StatFollow(folder.empty() ? "." : folder);
  if (!parent || !S_ISDIR(parent->st_mode)) {
    throw Error(err::kPathNotFound, "Path not found: " + (folder.empty() ? std::string(".") : folder),
                "FileSystem");
  }
  std::optional<struct stat> existing = StatFollow(path);
  if (existing && S_ISDIR(existing->st_mode)) {
    throw Error(err::kPermissionDenied, "Permission denied: " + path + " is a folder", "FileSystem");
  }
  // rename needs write access to the folder, not to the file, so without this test a read-only
  // target would be replaced.
  if (existing && IsReadOnly(*existing)) {
    throw Error(err::kPermissionDenied, "Permission denied: " + path + " is read-only", "FileSystem");
  }
  return existing;
}

// Writes through fill(fd) into a temporary file and renames it over path; removes it on failure.
template <typename Fill>
void ReplaceWith(const std::string& path, mode_t keep_mode, bool set_mode, Fill fill) {
  std::string temp;
  FdCloser file{CreateTemporaryBeside(path, &temp)};
  try {
    fill(file.fd);
    // The mode is set before the rename, so the file never shows under its final name with the
    // wrong bits. The mask drops the file type that st_mode also carries.
    if (set_mode && fchmod(file.fd, keep_mode & 07777) != 0) ThrowErrno(errno, "Cannot write", path);
    // The descriptor is taken out of the guard before it is closed by hand. A second close could
    // hit a file that another thread had opened under the same number. The result of close matters
    // because some file systems report a failed write there.
    const int fd = file.fd;
    file.fd = -1;
    if (close(fd) != 0) ThrowErrno(errno, "Cannot write", path);
    if (rename(temp.c_str(), path.c_str()) != 0) ThrowErrno(errno, "Cannot write", path);
  } catch (...) {
    unlink(temp.c_str());
    throw;
  }
}

}  // namespace

std::string NormalizePath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Expects a normalised path. A bare name has an empty parent, which callers read as the current
// folder, while "/a" gives "/".
std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

// Walks the path name by name and looks each one up in the folder resolved so far, so a corrected
// parent serves to find its child. With just /srv/www on disk, "/SRV/Www/New.txt" becomes
// "/srv/www/New.txt".
std::string ResolvePath(std::string_view path) {
  const std::string normal = NormalizePath(path);
  const bool absolute = !normal.empty() && normal.front() == '/';
  std::string current = absolute ? "/" : "";
  bool matching = true;
  size_t pos = absolute ? 1 : 0;
  while (pos < normal.size()) {
    size_t end = normal.find('/', pos);
    if (end == std::string::npos) end = normal.size();
    const std::string_view name(normal.data() + pos, end - pos);
    pos = end + 1;
    std::string next = JoinPath(current, name);
    if (matching && name != "." && name != "..") {
      // The exact name is tried first, which spares reading the folder. lstat also finds a link
      // whose target is gone.
      if (!StatNoFollow(next)) {
        if (std::optional<std::string> found = FindIgnoringCase(current, name)) {
          next = JoinPath(current, *found);
        } else {
          // Nothing can exist below a missing name, so the remaining names are appended without
          // asking the disk.
          matching = false;
        }
      }
    }
    current = std::move(next);
  }
  return current;
}

bool IsAbandonedTemporary(std::string_view name) {
  // "." + target name + "." + pid + "." + counter + "." + random + ".tmp", as CreateTemporaryBeside
  // names them.
  constexpr std::string_view kTail = ".tmp";
  if (name.size() < 2 || name.front() != '.' || !name.ends_with(kTail)) return false;
  std::string_view rest = name.substr(1, name.size() - 1 - kTail.size());
  // Filled from the right as random number, counter and pid, because the target name may hold dots
  // itself: ".a.b.txt.4321.7.99.tmp" yields 99, 7 and 4321 and leaves "a.b.txt".
  std::string_view fields[3];
  for (std::string_view& field : fields) {
    const size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) return false;
    field = rest.substr(dot + 1);
    rest = rest.substr(0, dot);
    if (field.empty() || field.size() > 20 || field.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
  }
  if (rest.empty() || fields[2].size() > 10) return false;
  const long long pid = std::stoll(std::string(fields[2]));
  // kill would take 0 or a negative number as a process group, and this process is plainly still
  // running.
  if (pid <= 0 || pid == getpid()) return false;
  // Signal 0 delivers nothing and just tests whether the process exists. ESRCH says it is gone;
  // EPERM would mean that it runs under another user.
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::optional<struct stat> StatNoFollow(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

std::optional<struct stat> StatFollow(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

// A missing path becomes kPathNotFound here; the functions that open a file for reading test for
// ENOENT and ENOTDIR first, to report kFileNotFound instead.
void ThrowErrno(int error, std::string_view operation, const std::string& path) {
  std::string description = std::string(operation) + " " + path + ": " + std::strerror(error);
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      throw Error(err::kPathNotFound, std::move(description), "FileSystem");
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
      throw Error(err::kPermissionDenied, std::move(description), "FileSystem");
    case EEXIST:
      throw Error(err::kFileAlreadyExists, std::move(description), "FileSystem");
    default:
      throw Error(kDeviceIoError, std::move(description), "FileSystem");
  }
}

std::string ReadFileBytes(const std::string& path) {
  FdCloser file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      throw Error(err::kFileNotFound, "File not found: " + path, "FileSystem");
    }
    ThrowErrno(errno, "Cannot read", path);
  }
  struct stat st;
  if (fstat(file.fd, &st) != 0) ThrowErrno(errno, "Cannot read", path);
  if (S_ISDIR(st.st_mode))
    throw Error(err::kFileNotFound, "File not found: " + path + " is a folder", "FileSystem");
  std::string bytes;
  // The size is a hint that saves regrowing the text; the loop reads to the end of the file,
  // whatever the size was.
  if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "Cannot read", path);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

void WriteFileReplacing(const std::string& path, std::string_view bytes) {
  const std::optional<struct stat> existing = CheckWritable(path);
  // Without an existing file set_mode is false, so the 0 is not applied and the umask's bits stay.
  ReplaceWith(path, existing ? existing->st_mode : 0, existing.has_value(),
              [&](int fd) { WriteAll(fd, bytes.data(), bytes.size(), path); });
}

void CopyFileReplacing(const std::string& source, const std::string& destination) {
  FdCloser in{open(source.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      throw Error(err::kFileNotFound, "File not found: " + source, "FileSystem");
    }
    ThrowErrno(errno, "Cannot read", source);
  }
  // Taken from the open descriptor, so type, mode and times belong to the very file whose bytes
  // are copied, even if the path is replaced meanwhile.
  struct stat st;
  if (fstat(in.fd, &st) != 0) ThrowErrno(errno, "Cannot read", source);
  if (!S_ISREG(st.st_mode)) throw Error(err::kFileNotFound, "File not found: " + source, "FileSystem");
  const std::string folder = ParentOf(destination);
  std::optional<struct stat> parent = StatFollow(folder.empty() ? "." : folder);
  if (!parent || !S_ISDIR(parent->st_mode)) {
    throw Error(err::kPathNotFound, "Path not found: " + folder, "FileSystem");
  }
  ReplaceWith(destination, st.st_mode, /*set_mode=*/true, [&](int out) {
    std::vector<char> buffer(1 << 16);
    while (true) {
      const ssize_t n = read(in.fd, buffer.data(), buffer.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowErrno(errno, "Cannot read", source);
      }
      if (n == 0) break;
      WriteAll(out, buffer.data(), static_cast<size_t>(n), destination);
    }
    // Set after the last write, since each write would move the modification time again.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
  });
}

}  // namespace velmora::file_io
