#include "backup/backup_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "backup/backup_rotation.h"
#include "backup/installation_backup.h"
#include "platform/error.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMemberPrefix = "member-";

}  // namespace

fs::path BackupFolder(const Installation& installation) {
  if (!installation.backup.dir.empty()) return installation.backup.dir;
  if (!installation.config_file.empty()) return installation.config_file.parent_path() / "backups";
  return fs::absolute(installation.data_dir).lexically_normal().parent_path() / "backups";
}

std::string WriteScheduledArchive(const Installation& installation, std::time_t now) {
  const fs::path folder = BackupFolder(installation);
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  const std::string name = ScheduledArchiveName(now);
  WriteBackupFile(installation, folder / name, false);
  std::string text = "backup written: " + (folder / name).string();
  std::vector<ArchiveFile> archives;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    std::optional<std::time_t> time = ScheduledArchiveTime(file);
    if (time && entry.is_regular_file()) archives.push_back({file, *time});
  }
  for (const std::string& old :
       ArchivesToRemove(archives, now, {installation.backup.keep_daily, installation.backup.keep_weekly})) {
    // An archive another writer's rotation removed first is gone all the same.
    std::error_code ec;
    if (!fs::remove(folder / old, ec) && ec) {
      throw Error(err::kPermissionDenied, text + "; cannot remove " + old + ": " + ec.message());
    }
    text += "; removed " + old;
  }
  return text;
}

std::vector<BackupFile> ListBackupFolder(const fs::path& folder) {
  std::vector<BackupFile> files;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return files;
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    // Archives being written have a temporary name (a leading dot or a suffix after ".tar.gz").
    if (name.empty() || name[0] == '.' || name.size() < 7 || name.substr(name.size() - 7) != ".tar.gz" ||
        !entry.is_regular_file(ec)) {
      continue;
    }
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0) continue;
    BackupFile file;
    file.name = name;
    file.size = static_cast<uintmax_t>(info.st_size);
    file.time = info.st_mtime;
    file.kind = ScheduledArchiveTime(name) ? "installation" : MemberOfBackupName(name) ? "member" : "other";
    files.push_back(std::move(file));
  }
  std::sort(files.begin(), files.end(), [](const BackupFile& a, const BackupFile& b) {
    return a.time != b.time ? a.time > b.time : a.name > b.name;
  });
  return files;
}

std::string MemberBackupName(const std::string& member, std::time_t time) {
  // The nightly name's stamp: "velmora-" + "YYYYMMDD-HHMMSS.tar.gz".
  const std::string stamp = ScheduledArchiveName(time).substr(std::string_view("velmora-").size());
  return std::string(kMemberPrefix) + member + "-" + stamp;
}

std::optional<std::string> MemberOfBackupName(const std::string& file) {
  // "-YYYYMMDD-HHMMSS.tar.gz" is 23 characters; the member's name stands before it.
  constexpr size_t kStamp = 23;
  if (file.rfind(kMemberPrefix, 0) != 0 || file.size() <= kMemberPrefix.size() + kStamp) return std::nullopt;
  const std::string member = file.substr(kMemberPrefix.size(), file.size() - kMemberPrefix.size() - kStamp);
  if (!ScheduledArchiveTime("velmora" + file.substr(file.size() - kStamp))) return std::nullopt;
  if (member.find('/') != std::string::npos) return std::nullopt;
  return member;
}

}  // namespace velmora
