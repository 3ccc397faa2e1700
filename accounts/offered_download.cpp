/*
 * Publishes a stored file in the web folder under the same name and removes it again.
 * OfferDownload tries a hard link first and falls back to a byte copy; both need the target name
 * to be free. The name is checked before a path is formed from it.
 */
#include "accounts/offered_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"

namespace velmora {
namespace {

bool IsPlainName(const std::string& name) {
  // The leading-dot rule excludes ".", ".." and hidden names, and the characters allowed below
  // include no slash, so the name stays one entry of its folder.
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  return true;
}

// The web folder "downloadfile/", made when missing; a link or a file in its place is refused.
std::string DownloadFolder(const std::string& web_root) {
  const std::string folder = web_root + "/" + kDownloadFolder;
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) {
    // EEXIST means that something appeared there after the first lstat; the second lstat then
    // looks at what it is.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
      throw Error(err::kPermissionDenied,
                  "the download folder " + folder + " cannot be made: " + std::strerror(errno));
    }
    if (lstat(folder.c_str(), &st) != 0)
      throw Error(err::kPathNotFound, "the download folder " + folder + " is gone");
  }
  if (!S_ISDIR(st.st_mode)) throw Error(err::kPermissionDenied, folder + " is not a plain folder");
  return folder;
}

void CopyFile(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) throw Error(err::kPathNotFound, "the download " + from + " cannot be read");
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) {
    close(in);
    throw Error(err::kPermissionDenied, "the download " + to + " cannot be written");
  }
  char buffer[64 * 1024];
  bool ok = true;
  for (ssize_t n; ok && (n = read(in, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      ok = errno == EINTR;
      continue;
    }
    for (ssize_t done = 0; ok && done < n;) {
      // A write may take only part of the data: if 40000 of 65536 bytes go out, the next round
      // writes the remaining 25536 from offset 40000.
      const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno != EINTR) ok = false;
      if (w > 0) done += w;
    }
  }
  close(in);
  if (close(out) != 0) ok = false;
  if (!ok) {
    // O_EXCL made this file new in this call, so removing the partial copy cannot hit an earlier
    // download.
    unlink(to.c_str());
    throw Error(err::kPermissionDenied, "the download " + to + " cannot be written");
  }
}

}  // namespace

void OfferDownload(const std::string& web_root, const std::string& upload_folder, const std::string& name) {
  if (!IsPlainName(name)) throw Error(err::kInvalidProcedureCall, "not a stored download name: " + name);
  const std::string from = upload_folder + "/" + name;
  const std::string to = DownloadFolder(web_root) + "/" + name;
  if (link(from.c_str(), to.c_str()) == 0) return;
  // EXDEV means that the folders lie on different file systems, and EPERM is what a file system
  // without hard links answers; a target name already in use (EEXIST) is an error and is not
  // replaced.
  if (errno != EXDEV && errno != EPERM) {
    throw Error(err::kPermissionDenied, "the download " + to + " cannot be offered: " + std::strerror(errno));
  }
  CopyFile(from, to);
}

bool WithdrawDownload(const std::string& web_root, const std::string& name) {
  if (!IsPlainName(name)) return false;
  const std::string path = web_root + "/" + kDownloadFolder + "/" + name;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return unlink(path.c_str()) == 0;
}

}  // namespace velmora
