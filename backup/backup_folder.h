// BackupFolder: the folder of the installation's archives (backup_dir) and what lies in it: the
// nightly archives "velmora-YYYYMMDD-HHMMSS.tar.gz" (backup_rotation.h) and members' backups
// "member-<name>-YYYYMMDD-HHMMSS.tar.gz" made while the member stays (accounts/member_archive.h).
//
//   fs::path folder = BackupFolder(installation);
//   std::string text = WriteScheduledArchive(installation, now);   // "backup written: ...; removed ..."
//   for (const BackupFile& f : ListBackupFolder(folder)) ... f.name, f.size, f.time, f.kind
//   std::string file = MemberBackupName("anna", now);              // member-anna-20270104-020000.tar.gz
//   MemberOfBackupName(file)                                       // "anna"
//
// WriteScheduledArchive writes one archive of the installation as the nightly backup does (under a
// temporary name beside it and renamed when complete, readable by its owner only; the folder is made
// private) and lets the rotation remove the nightly archives it no longer keeps; members' backups
// and files of other names are left alone.
// Times are seconds on the database's clock read as UTC, as in backup_rotation.h.
// Failure: throws velmora::Error (the archive's errors, kPermissionDenied for an old archive that
// cannot be removed); ListBackupFolder answers an empty list for a folder that is not there.
// Thread-safety: none of its own; two writers of one second's archive refuse each other's name.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/installation.h"

namespace velmora {

// backup_dir, or "backups" beside the configuration file (beside the data folder when there is none).
std::filesystem::path BackupFolder(const Installation& installation);

// Writes the nightly archive stamped `now` and applies the rotation; returns what it did.
std::string WriteScheduledArchive(const Installation& installation, std::time_t now);

struct BackupFile {
  std::string name;
  uintmax_t size = 0;
  std::time_t time = 0;   // the file's modification time
  std::string kind;       // "installation" (a nightly archive), "member", or "other"
};

// The archives (regular files named *.tar.gz, none hidden or still being written) of the folder,
// newest first.
std::vector<BackupFile> ListBackupFolder(const std::filesystem::path& folder);

// "member-<name>-YYYYMMDD-HHMMSS.tar.gz".
std::string MemberBackupName(const std::string& member, std::time_t time);
// The member of such a name; nullopt for any other name.
std::optional<std::string> MemberOfBackupName(const std::string& file);

}  // namespace velmora
