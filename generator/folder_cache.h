// FolderCache: the names in the folders one generation works on, each folder read once, so that
// matching names without regard to letter case costs no file-system call per file.
//
//   FolderCache cache;
//   std::string m = cache.Root("/srv/www/Home/Anna");            // resolved once, stat-based
//   std::string page = cache.Under(m, "Common/Init.JS");          // ".../home/anna/common/init.js"
//   if (cache.IsFile(page)) ...
//
// Matching follows the host's file-system object: the exact name when it exists, else the first
// name in byte order that equals it without regard to ASCII letter case; from the first name that
// matches nothing the rest stays as given. Names can be added (AddName) for files and folders that
// the generation is about to create, so later look-ups match them as well.
//
// The cache never looks at the disk again: it describes the folders as they were when first read,
// plus what was added. It belongs to one generation on one thread; nothing is locked.
// Failure: a folder that exists but cannot be read throws velmora::Error.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::generator {

enum class EntryKind { kFile, kFolder, kOther };

struct FolderEntry {
  std::string name;  // as on disk
  EntryKind kind;    // links followed; a link is never copied (linked is true)
  bool linked = false;
};

class FolderCache {
 public:
  // The physical path with existing names matched without regard to case (stat-based, for the few
  // roots a generation starts from).
  std::string Root(std::string_view path) const;
  // The path of a relative name (which may hold "/" or "\") under an already resolved folder.
  std::string Under(const std::string& folder, std::string_view relative);
  // Entries of a resolved folder sorted by name; nullptr when it is not a folder.
  const std::vector<FolderEntry>* List(const std::string& folder);
  bool IsFile(const std::string& path);
  bool IsFolder(const std::string& path);
  // Records a name that is about to exist in a resolved folder (no effect when it exists already).
  void AddName(const std::string& folder, const std::string& name, EntryKind kind);

 private:
  struct Listing {
    bool exists = false;
    std::vector<FolderEntry> entries;             // sorted by name
    std::map<std::string, size_t> exact;          // name -> index
    std::map<std::string, size_t> ignoring_case;  // lower-cased -> index of the first in byte order
  };
  Listing& Read(const std::string& folder);
  const FolderEntry* Find(const std::string& path);

  std::map<std::string, std::unique_ptr<Listing>> listings_;
};

}  // namespace velmora::generator
