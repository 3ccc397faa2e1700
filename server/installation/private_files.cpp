#include "server/installation/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/error.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what, const fs::path& path) {
  throw Error(err::kPermissionDenied, "cannot " + what + " " + path.string() + ": " + std::strerror(errno));
}

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

void Check(const fs::path& path, const char* what, mode_t wanted, std::vector<std::string>& warnings) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return;
  if ((st.st_mode & 077) == 0) return;
  warnings.push_back(std::string(what) + " " + path.string() + " is open to other users (mode " +
                     ModeText(st.st_mode) + "); it holds secrets of the installation: chmod " +
                     ModeText(wanted).substr(1) + " it");
}

}  // namespace

void WritePrivateFile(const fs::path& file, const std::string& bytes) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) Fail("write", file);
  // A file that existed keeps its mode through open(); narrow it before the secret goes in.
  if (::fchmod(fd, 0600) != 0) {
    ::close(fd);
    Fail("restrict", file);
  }
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      Fail("write", file);
    }
    written += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) Fail("write", file);
}

void CreatePrivateFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0) Fail("create", folder);
  if (::chmod(folder.c_str(), 0700) != 0) Fail("restrict", folder);
}

std::vector<std::string> PrivateFileWarnings(const Installation& installation, const fs::path& config_file) {
  std::vector<std::string> warnings;
  Check(config_file, "the configuration file", 0600, warnings);
  Check(installation.web_root / "conn.asp", "the database settings", 0600, warnings);
  Check(installation.data_dir, "the data folder", 0700, warnings);
  std::error_code ec;
  for (fs::directory_iterator it(installation.data_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) Check(it->path(), "the data file", 0600, warnings);
  }
  return warnings;
}

}  // namespace velmora
