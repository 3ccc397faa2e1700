#include "generator/site_changes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "generator/generator_text.h"
#include "platform/error.h"
#include "platform/file_io.h"

namespace velmora::generator {
namespace {

constexpr const char* kSource = "FileSystem";

[[noreturn]] void Fail(int32_t number, std::string description) {
  throw Error(number, std::move(description), kSource);
}

// The bytes of an existing regular file, or nullopt when none is there.
std::optional<std::string> ExistingBytes(const std::string& path, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return file_io::ReadFileBytes(path);
}

}  // namespace

bool SiteChanges::FileExists(const std::string& path) {
  if (files_.count(path) != 0) return true;
  return removed_files_.count(path) == 0 && folders_.IsFile(path);
}

bool SiteChanges::FolderExists(const std::string& path) {
  if (new_folders_.count(path) != 0) return true;
  return removed_folders_.count(path) == 0 && folders_.IsFolder(path);
}

std::vector<std::string> SiteChanges::RootFiles(const std::string& folder) {
  std::vector<std::string> names;
  if (!FolderExists(folder)) return names;
  if (const std::vector<FolderEntry>* entries = folders_.List(folder)) {
    for (const FolderEntry& entry : *entries) {
      if (FileExists(file_io::JoinPath(folder, entry.name))) names.push_back(entry.name);
    }
  }
  return names;
}

void SiteChanges::EnsureFolder(const std::string& path) {
  if (path.empty() || path == "/") return;
  const std::string parent = file_io::ParentOf(path);
  if (removed_folders_.erase(path) != 0) {
    EnsureFolder(parent);  // a cleared folder that the new site needs again stays
    return;
  }
  if (new_folders_.count(path) != 0 || folders_.IsFolder(path)) return;
  if (FileExists(path)) Fail(err::kFileAlreadyExists, "File already exists: " + path + " is a file, not a folder");
  EnsureFolder(parent);
  new_folders_.insert(path);
  folders_.AddName(parent, file_io::NameOf(path), EntryKind::kFolder);
}

void SiteChanges::Remember(const std::string& path, PendingFile file) {
  if (FolderExists(path)) Fail(err::kPermissionDenied, "Permission denied: " + path + " is a folder");
  removed_files_.erase(path);
  folders_.AddName(file_io::ParentOf(path), file_io::NameOf(path), EntryKind::kFile);
  files_[path] = std::move(file);
}

void SiteChanges::PlanCopy(const std::string& source, const std::string& destination) {
  // A copy of a file that this generation already built or changed takes the new content along.
  auto pending = files_.find(source);
  if (pending != files_.end() && (pending->second.fresh || pending->second.changed)) {
    PendingFile copy = pending->second;
    copy.fresh = true;
    Remember(destination, std::move(copy));
    return;
  }
  Remember(destination, PendingFile{.copy_from = source, .text = {}});
}

void SiteChanges::CopyFolder(const std::string& source, const std::string& destination) {
  if (!FolderExists(source)) Fail(err::kPathNotFound, "Path not found: " + source);
  EnsureFolder(destination);
  // The listing is copied first: adding names to the destination must not disturb the walk when
  // source and destination overlap.
  const std::vector<FolderEntry> entries = *folders_.List(source);
  for (const FolderEntry& entry : entries) {
    if (entry.linked) continue;  // a link could lead out of the web root
    const std::string from = file_io::JoinPath(source, entry.name);
    const std::string to = folders_.Under(destination, entry.name);
    if (entry.kind == EntryKind::kFolder) {
      CopyFolder(from, to);
    } else if (entry.kind == EntryKind::kFile) {
      PlanCopy(from, to);
    }
  }
}

void SiteChanges::CopyRootFiles(const std::string& source, const std::string& destination) {
  if (!FolderExists(source)) Fail(err::kPathNotFound, "Path not found: " + source);
  if (!FolderExists(destination)) Fail(err::kPathNotFound, "Path not found: " + destination);
  const std::vector<FolderEntry> entries = *folders_.List(source);
  bool any = false;
  for (const FolderEntry& entry : entries) {
    if (entry.linked || entry.kind != EntryKind::kFile) continue;
    any = true;
    PlanCopy(file_io::JoinPath(source, entry.name), folders_.Under(destination, entry.name));
  }
  if (!any) Fail(err::kFileNotFound, "File not found: " + file_io::JoinPath(source, "*.*"));
}

void SiteChanges::CopyFile(const std::string& source, const std::string& destination) {
  if (!FileExists(source)) Fail(err::kFileNotFound, "File not found: " + source);
  if (!FolderExists(file_io::ParentOf(destination))) {
    Fail(err::kPathNotFound, "Path not found: " + file_io::ParentOf(destination));
  }
  PlanCopy(source, destination);
}

void SiteChanges::ClearFolder(const std::string& folder) {
  if (!FolderExists(folder)) return;
  for (const FolderEntry& entry : *folders_.List(folder)) {
    const std::string path = file_io::JoinPath(folder, entry.name);
    if (entry.kind == EntryKind::kFolder && !entry.linked) {
      ClearFolder(path);
    } else {
      files_.erase(path);
      removed_files_.insert(path);  // files, links and anything else in the folder
    }
  }
  new_folders_.erase(folder);
  removed_folders_.insert(folder);
}

void SiteChanges::ClearRootFiles(const std::string& folder) {
  for (const std::string& name : RootFiles(folder)) {
    const std::string path = file_io::JoinPath(folder, name);
    files_.erase(path);
    removed_files_.insert(path);
  }
}

std::string SiteChanges::Decode(const std::string& path, const std::string& bytes) const {
  try {
    return code_page_.Decode(bytes);
  } catch (const Error& e) {
    if (e.number() != err::kTypeMismatch) throw;
    throw Error(e.number(), path + ": " + e.description(), kSource);
  }
}

std::string SiteChanges::ReadText(const std::string& path) {
  auto it = files_.find(path);
  if (it != files_.end()) {
    const PendingFile& file = it->second;
    return file.copy_from.empty() ? file.text : Decode(file.copy_from, file_io::ReadFileBytes(file.copy_from));
  }
  if (!FileExists(path)) Fail(err::kFileNotFound, "File not found: " + path);
  return Decode(path, file_io::ReadFileBytes(path));
}

void SiteChanges::WriteText(const std::string& path, std::string text) {
  if (!FolderExists(file_io::ParentOf(path))) Fail(err::kPathNotFound, "Path not found: " + file_io::ParentOf(path));
  Remember(path, PendingFile{.copy_from = {}, .text = std::move(text)});
}

bool SiteChanges::Rewrite(const std::string& path, const TextReplacements& replacements) {
  if (!FileExists(path)) return false;
  auto it = files_.find(path);
  if (it == files_.end()) {
    std::string text = Decode(path, file_io::ReadFileBytes(path));
    it = files_.emplace(path, PendingFile{.copy_from = {}, .text = std::move(text), .fresh = false}).first;
  } else if (!it->second.copy_from.empty()) {
    it->second.text = Decode(it->second.copy_from, file_io::ReadFileBytes(it->second.copy_from));
    it->second.copy_from.clear();
  }
  PendingFile& file = it->second;
  std::string text = file.text;
  // In a page the host runs, members' values are page text: they may never open a script block.
  const bool page = IsAspPageName(path);
  for (const auto& [from, to] : replacements) text = ReplaceAll(text, from, page ? AspPageText(to) : to);
  if (text != file.text) file.changed = true;
  file.text = std::move(text) + "\r\n";
  return true;
}

void SiteChanges::RemoveTree(const std::string& folder) {
  // Whatever is still in a cleared folder was put there after the changes were gathered, or is
  // something the clearing did not know: the folder then stays.
  if (rmdir(folder.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST) {
    file_io::ThrowErrno(errno, "Cannot delete folder", folder);
  }
}

void SiteChanges::Commit() {
  for (const std::string& folder : new_folders_) {  // sorted: a parent comes before its children
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) file_io::ThrowErrno(errno, "Cannot create folder", folder);
  }

  for (const auto& [path, file] : files_) {
    if (!file.fresh && !file.changed) continue;  // an older page that no rewrite changed
    const std::optional<struct stat> existing = file_io::StatFollow(path);
    std::string bytes;
    if (file.copy_from.empty()) {
      bytes = code_page_.Encode(file.text);
    } else {
      bytes = file_io::ReadFileBytes(file.copy_from);
    }
    if (existing && S_ISREG(existing->st_mode) && static_cast<size_t>(existing->st_size) == bytes.size() &&
        ExistingBytes(path, *existing) == bytes) {
      continue;  // the same bytes: leave the file and its modification time alone
    }
    if (existing && S_ISDIR(existing->st_mode)) Fail(err::kPermissionDenied, "Permission denied: " + path + " is a folder");
    if (existing && file_io::IsReadOnly(*existing)) {
      Fail(err::kPermissionDenied, "Permission denied: " + path + " is read-only");
    }
    if (file.copy_from.empty()) {
      file_io::WriteFileReplacing(path, bytes);
    } else {
      file_io::CopyFileReplacing(file.copy_from, path);  // keeps the source's permissions and time
    }
  }

  // Temporary files that an earlier generation, killed in the middle of a write, left beside the
  // files of these folders.
  std::set<std::string> folders;
  for (const auto& [path, file] : files_) folders.insert(file_io::ParentOf(path));
  folders.insert(new_folders_.begin(), new_folders_.end());
  for (const std::string& folder : folders) {
    const std::vector<FolderEntry>* entries = folders_.List(folder);
    if (entries == nullptr) continue;
    for (const FolderEntry& entry : *entries) {
      if (entry.kind == EntryKind::kFile && !entry.linked && file_io::IsAbandonedTemporary(entry.name)) {
        unlink(file_io::JoinPath(folder, entry.name).c_str());
      }
    }
  }

  // Only now, with the new site in place, what it no longer has goes.
  for (const std::string& path : removed_files_) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) file_io::ThrowErrno(errno, "Cannot delete", path);
  }
  for (auto it = removed_folders_.rbegin(); it != removed_folders_.rend(); ++it) RemoveTree(*it);

  files_.clear();
  new_folders_.clear();
  removed_files_.clear();
  removed_folders_.clear();
}

}  // namespace velmora::generator
