/*
 * Reads a folder once into a sorted listing and answers later questions about its names from
 * memory. List, Under, Find and AddName all go through Read, which fills listings_, the one state
 * they share. Root alone bypasses that state; it supplies the start paths for Under, whose results
 * are then fit for IsFile, IsFolder and AddName. Listings are keyed by the path text as given, so
 * one folder must be spelled the same way throughout.
 */
#include "generator/folder_cache.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_io.h"

namespace velmora::generator {
namespace {

// Changes only the bytes A to Z, independent of the locale, so accented letters in UTF-8 names
// still differ by case.
std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

}  // namespace

std::string FolderCache::Root(std::string_view path) const { return file_io::ResolvePath(path); }

// The returned reference stays valid while other folders are read, because each Listing is held by
// its own pointer.
FolderCache::Listing& FolderCache::Read(const std::string& folder) {
  auto [it, inserted] = listings_.try_emplace(folder);
  if (!inserted) return *it->second;
  it->second = std::make_unique<Listing>();
  Listing& listing = *it->second;
  // An empty path stands for the current directory, which opendir would not accept as "".
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) {
    // A path that is missing or is not a folder is an ordinary answer, kept as exists == false;
    // any other error, such as denied access, throws.
    if (errno != ENOENT && errno != ENOTDIR) file_io::ThrowErrno(errno, "Cannot read folder", folder);
    return listing;
  }
  listing.exists = true;
  while (const dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry entry{std::move(name), EntryKind::kOther};
    if (d->d_type == DT_REG) {
      entry.kind = EntryKind::kFile;
    } else if (d->d_type == DT_DIR) {
      entry.kind = EntryKind::kFolder;
    } else {
      // Links and file systems that do not report the type: one stat for this entry alone.
      const std::string path = file_io::JoinPath(folder, entry.name);
      const std::optional<struct stat> own = file_io::StatNoFollow(path);
      // A name for which no status comes back is left out of the listing.
      if (!own) continue;
      entry.linked = S_ISLNK(own->st_mode);
      const std::optional<struct stat> target = entry.linked ? file_io::StatFollow(path) : own;
      // A link whose target is gone becomes kOther, so neither IsFile nor IsFolder accepts it.
      entry.kind = target ? KindOf(target->st_mode) : EntryKind::kOther;
    }
    listing.entries.push_back(std::move(entry));
  }
  closedir(dir);
  // Sorting has to come before indexing, since the maps hold positions in this vector. It also
  // settles case clashes: with "Init.js" and "init.js" present, a search for "INIT.JS" finds
  // "Init.js", as "I" sorts before "i".
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  for (size_t i = 0; i < listing.entries.size(); ++i) {
    listing.exact.emplace(listing.entries[i].name, i);
    listing.ignoring_case.emplace(LowerAscii(listing.entries[i].name), i);  // sorted: the first wins
  }
  return listing;
}

// The pointer refers to the cached vector itself, so a caller must not add names to this folder
// while walking it.
const std::vector<FolderEntry>* FolderCache::List(const std::string& folder) {
  Listing& listing = Read(folder);
  return listing.exists ? &listing.entries : nullptr;
}

// Walks the relative path one name at a time, replacing each by its spelling on disk. With only
// "images" present, "Images/New/A.gif" gives "images/New/A.gif".
std::string FolderCache::Under(const std::string& folder, std::string_view relative) {
  const std::string normal = file_io::NormalizePath(relative);
  std::string current = folder;
  bool matching = true;
  size_t pos = 0;
  while (pos < normal.size()) {
    size_t end = normal.find('/', pos);
    if (end == std::string::npos) end = normal.size();
    const std::string name = normal.substr(pos, end - pos);
    pos = end + 1;
    if (name.empty()) continue;
    std::string next_name = name;
    if (matching && name != "." && name != "..") {
      const Listing& listing = Read(current);
      if (listing.exact.count(name) == 0) {
        auto it = listing.ignoring_case.find(LowerAscii(name));
        if (it != listing.ignoring_case.end()) {
          next_name = listing.entries[it->second].name;
        } else {
          // Nothing can exist below an unmatched name, so the remaining names are joined without
          // reading further folders.
          matching = false;
        }
      }
    }
    current = file_io::JoinPath(current, next_name);
  }
  return current;
}

// Matches the exact name only; paths are expected to carry the spelling that Root or Under
// returned. The pointer is good until AddName changes the parent's listing.
const FolderEntry* FolderCache::Find(const std::string& path) {
  const std::string parent = file_io::ParentOf(path);
  const std::string name = file_io::NameOf(path);
  const Listing& listing = Read(parent);
  auto it = listing.exact.find(name);
  return it == listing.exact.end() ? nullptr : &listing.entries[it->second];
}

bool FolderCache::IsFile(const std::string& path) {
  const FolderEntry* entry = Find(path);
  return entry != nullptr && entry->kind == EntryKind::kFile;
}

bool FolderCache::IsFolder(const std::string& path) {
  // Known from its parent's listing when that was read; otherwise the folder itself is read (it is
  // about to be walked anyway), so that a root never costs a listing of all its neighbours.
  if (listings_.count(file_io::ParentOf(path)) != 0) {
    const FolderEntry* entry = Find(path);
    return entry != nullptr && entry->kind == EntryKind::kFolder;
  }
  // The result is cached either way, so a following List of the same folder needs no second read.
  return Read(path).exists;
}

void FolderCache::AddName(const std::string& folder, const std::string& name, EntryKind kind) {
  Listing& listing = Read(folder);
  // An existing entry keeps its kind. A name that differs only in letter case is not a duplicate
  // here and gets its own entry.
  if (listing.exact.count(name) != 0) return;
  // Adding a name makes the folder itself count as existing, but its parent's listing is not told;
  // new nested folders need one AddName per level, outermost first.
  listing.exists = true;
  // Keep the entries sorted and the indexes right: rebuild them (folders of a site are small).
  listing.entries.push_back({name, kind});
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  listing.exact.clear();
  listing.ignoring_case.clear();
  for (size_t i = 0; i < listing.entries.size(); ++i) {
    listing.exact.emplace(listing.entries[i].name, i);
    listing.ignoring_case.emplace(LowerAscii(listing.entries[i].name), i);
  }
  if (kind == EntryKind::kFolder) {
    // A folder about to be created is known to be empty.
    auto [it, inserted] = listings_.try_emplace(file_io::JoinPath(folder, name));
    if (inserted) it->second = std::make_unique<Listing>();
    // An earlier look-up may have recorded this folder as missing, so the flag is set even when
    // the listing was already there.
    it->second->exists = true;
  }
}

}  // namespace velmora::generator
