// SiteChanges: everything one generation does to a member folder, first gathered in memory, then
// written in one pass (Commit).
//
//   SiteChanges site(fs);
//   std::string m = site.Root(server.MapPath("home/anna"));
//   site.CopyFolder(site.Root(server.MapPath("Templet/blue/images")), site.Path(m, "images"));
//   site.WriteText(site.Path(m, "const.asp"), text);
//   site.Rewrite(site.Path(m, "index.htm"), HeaderReplacements(values));
//   site.Commit();
//
// Reads (ReadText, FileExists, RootFiles) see the folder as it will be after the changes gathered
// so far. Names are matched without regard to case through a FolderCache, so each folder is read
// once per generation.
//
// Commit writes each changed file beside its old version and renames it into place, so a generation
// stopped at any moment (the process killed) leaves every file either as it was or as it becomes,
// never missing or half written. A file whose new bytes equal its old ones is left untouched (its
// modification time keeps telling when it last changed). Files that a clearing gave up are deleted
// only after every new file is in place, and only when the new site does not have them again.
//
// Line ends of rewritten pages: every rewrite adds one CR LF to the page, as the page format
// expects. A page this generation built afresh (copied or written whole) gets them all. A page it
// did not build is written only when one of its rewrites replaced something; otherwise it stays as
// it was, so regenerating never makes a page grow.
//
// Failure: a missing source, a file in the way of a folder and the like throw velmora::Error while
// gathering, before anything is written; a write that fails during Commit (a read-only file, a full
// disk) throws and leaves the files written before it in their new state.
// Thread-safety: one generation on one thread; the disk is shared and nothing is locked.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/folder_cache.h"
#include "platform/file_system.h"

namespace velmora::generator {

using TextReplacements = std::vector<std::pair<std::string, std::string>>;

class SiteChanges {
 public:
  explicit SiteChanges(const FileSystem& fs) : code_page_(fs.code_page()) {}
  SiteChanges(const SiteChanges&) = delete;
  SiteChanges& operator=(const SiteChanges&) = delete;

  // A physical path with its existing names matched without regard to case.
  std::string Root(std::string_view physical_path) const { return folders_.Root(physical_path); }
  // A relative path (may hold "/" or "\") under a resolved folder, names matched likewise.
  std::string Path(const std::string& folder, std::string_view relative) { return folders_.Under(folder, relative); }

  bool FileExists(const std::string& path);
  bool FolderExists(const std::string& path);
  // Names of the files lying directly in the folder, sorted by name.
  std::vector<std::string> RootFiles(const std::string& folder);

  // Copies as the host's file-system object does, replacing same-named files and keeping files the
  // source lacks; links are not copied. CopyFolder creates the destination and missing parents.
  void CopyFolder(const std::string& source, const std::string& destination);
  // Every file lying directly in source into the existing folder destination; kFileNotFound when
  // source holds no file.
  void CopyRootFiles(const std::string& source, const std::string& destination);
  void CopyFile(const std::string& source, const std::string& destination);

  // Clearing: the folder with all it holds, or every file lying directly in a folder, is deleted by
  // Commit unless the changes put a file of the same path there again.
  void ClearFolder(const std::string& folder);
  void ClearRootFiles(const std::string& folder);

  // The text of a file in the installation's code page, as it will be; kFileNotFound when missing.
  std::string ReadText(const std::string& path);
  // Replaces a file's text whole; its folder must exist (kPathNotFound).
  void WriteText(const std::string& path, std::string text);
  // Applies the replacements in order (each on the whole text, every occurrence, exact) and adds one
  // CR LF. Returns false, changing nothing, when no file is there.
  bool Rewrite(const std::string& path, const TextReplacements& replacements);

  // Writes what changed. The changes are spent afterwards.
  void Commit();

 private:
  struct PendingFile {
    std::string copy_from;  // a copy: the source file; empty for text
    std::string text;       // UTF-8, when copy_from is empty
    bool fresh = true;      // built whole by this generation
    bool changed = false;   // a rewrite of an older page replaced something
  };

  void EnsureFolder(const std::string& path);
  void PlanCopy(const std::string& source, const std::string& destination);
  void Remember(const std::string& path, PendingFile file);
  std::string Decode(const std::string& path, const std::string& bytes) const;
  void RemoveTree(const std::string& folder);

  CodePage code_page_;
  FolderCache folders_;
  std::map<std::string, PendingFile> files_;
  std::set<std::string> new_folders_;
  std::set<std::string> removed_files_;
  std::set<std::string> removed_folders_;
};

}  // namespace velmora::generator
