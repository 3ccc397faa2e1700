#include "generator/folder_provisioning.h"

namespace velmora::generator {
namespace {

void CopyRootFiles(const FileSystem& fs, const std::string& from, const std::string& to) {
  fs.CopyFile(from + "/*.*", to, true);
}

}  // namespace

bool ProvisionMemberFolder(const FileSystem& fs, const ProvisionFolders& folders,
                           const ProvisionOptions& options) {
  const std::string& m = folders.member;
  const std::string& t = folders.templet;
  const std::string& c = folders.common;

  if (options.clear && fs.FolderExists(m + "/images")) {
    fs.DeleteFolder(m + "/images", true);
    for (const FileEntry& file : fs.GetFolderFiles(m)) fs.DeleteFile(file.path, true);
  }

  bool go_on = options.clear || !fs.FolderExists(m) || !fs.FolderExists(m + "/admin") ||
               !fs.FolderExists(m + "/images");
  if (!go_on) return false;

  if (options.full) {
    fs.CopyFolder(t, m, true);
    fs.CopyFolder(c, m, true);
    CopyRootFiles(fs, c, m);
    return true;
  }
  if (!options.keep_existing_admin || !fs.FolderExists(m + "/admin")) fs.CopyFolder(c + "/admin", m + "/admin", true);
  if (options.copy_editor) fs.CopyFolder(c + "/editor", m + "/editor", true);
  fs.CopyFolder(c + "/common", m + "/common", true);
  CopyRootFiles(fs, c, m);
  fs.CopyFolder(t + "/images", m + "/images", true);
  CopyRootFiles(fs, t, m);
  return true;
}

}  // namespace velmora::generator
