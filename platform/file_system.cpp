/*
 * Carries out file and folder operations for components, through typed methods, and for page
 * scripts, through Invoke, which picks the method by name. Paths are matched to the spelling on
 * disk by Resolve, the state of the disk is checked, and refusals are thrown through Fail. A
 * folder copy runs from CopyFolder through CopyTree and CopyOneFile to file_io::CopyFileReplacing.
 * File contents are in the code page on disk and are converted where text is read or written.
 * Scripts get folders as FolderObject, whose collections are read from disk when asked for.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

#include "platform/dispatch_collection.h"
#include "platform/error.h"
#include "platform/file_io.h"
#include "platform/text_stream.h"

namespace velmora {
namespace {

using file_io::JoinPath;
using file_io::NameOf;
using file_io::ParentOf;
using file_io::StatFollow;
using file_io::StatNoFollow;

constexpr const char* kSource = "FileSystem";

// Being noreturn, it can end a method that has a result, as in OpenTextFile, and callers may use a
// value right after testing it.
[[noreturn]] void Fail(int32_t number, std::string description) {
  throw Error(number, std::move(description), kSource);
}

// Follows links, so a link to a folder counts as one. An empty path, which ParentOf gives for a
// bare name, stands for the current folder.
bool IsFolder(const std::string& path) {
  const std::optional<struct stat> st = StatFollow(path.empty() ? "." : path);
  return st && S_ISDIR(st->st_mode);
}

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Matches without recursion by going back to the latest star. star holds its place in the pattern
// and resume the place in the name where its share ends; on a mismatch the star takes one more
// character and matching restarts behind it. For "a*c" and "abcc" the star's share grows from
// nothing to "b" and then "bc", where the end of both is reached.
bool GlobMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left over stand for nothing, so "a*" also takes "a"; any other character left over means
  // no match.
  return p == pattern.size();
}

// Wildcards as the host reads them: "*" and "?" without regard to case, and a pattern ending in ".*"
// also takes names without an extension, so "*.*" takes every file.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (GlobMatch(pattern, name)) return true;
  // The pattern is tried again without its last two characters, so "read*.*" takes "readme" by way
  // of "read*".
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    return GlobMatch(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

struct DirEntry {
  std::string name;
  struct stat st;  // of the entry itself, links not followed
};

// Entries of a folder sorted by name, without "." and "..".
std::vector<DirEntry> ListFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  // errno is passed on at once, before another call can change it.
  if (dir == nullptr) file_io::ThrowErrno(errno, "Cannot read folder", folder);
  std::vector<DirEntry> entries;
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // An entry that vanishes between readdir and lstat is left out instead of failing the whole
    // listing.
    if (std::optional<struct stat> st = StatNoFollow(JoinPath(folder, name))) {
      entries.push_back({std::move(name), *st});
    }
  }
  closedir(dir);
  // Directory order depends on the file system. Sorting fixes the order of listings and copies,
  // and which read-only item FindReadOnly reports.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

// The names in a folder, to match names without regard to case the way ResolvePath does (exact name
// first, else the first in byte order) without reading the folder again for every file copied in.
class FolderIndex {
 public:
  explicit FolderIndex(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened gives an empty index, and Match then returns names as given.
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") Add(name);
    }
    closedir(dir);
  }
  // The existing name that matches, or the name as given.
  const std::string& Match(const std::string& name) const {
    // The result refers either to the argument or to a text inside the index, which a later Add
    // may change. Callers copy it before they call Add.
    if (names_.count(name) != 0) return name;
    auto it = by_lower_.find(ToLowerAscii(name));
    return it == by_lower_.end() ? name : it->second;
  }
  void Add(const std::string& name) {
    names_.insert(name);
    auto [it, inserted] = by_lower_.emplace(ToLowerAscii(name), name);
    // Keeps the smallest spelling in byte order: after "b.txt" and then "B.txt" the entry for
    // "b.txt" holds "B.txt".
    if (!inserted && name < it->second) it->second = name;
  }

 private:
  // Exact names, asked before by_lower_, which maps the lowered name to the spelling to use.
  std::set<std::string> names_;
  std::map<std::string, std::string> by_lower_;
};

// Creates the folder and any missing parents, as given.
void EnsureFolder(const std::string& path) {
  // Ends the recursion: the root, or the empty parent of a relative name, is taken to exist.
  if (path.empty() || path == "/") return;
  if (std::optional<struct stat> st = StatFollow(path)) {
    if (S_ISDIR(st->st_mode)) return;
    Fail(err::kFileAlreadyExists, "File already exists: " + path + " is a file, not a folder");
  }
  // Parents come first: with just "/a" there, "/a/b/c" makes "/a/b" and then "/a/b/c".
  EnsureFolder(ParentOf(path));
  // EEXIST is accepted because another process may have made the folder since the stat above.
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
    file_io::ThrowErrno(errno, "Cannot create folder", path);
}

// Copies one file onto target, honouring overwrite and read-only targets.
void CopyOneFile(const std::string& source, const struct stat& source_stat, const std::string& target,
                 bool overwrite) {
  if (std::optional<struct stat> existing = StatFollow(target)) {
    // Equal device and inode numbers mean the same file, even when reached through a link or
    // another path. This comes before the overwrite test, so a copy onto itself is refused
    // whatever the flag says.
    if (existing->st_dev == source_stat.st_dev && existing->st_ino == source_stat.st_ino) {
      Fail(err::kPermissionDenied, "Permission denied: cannot copy " + source + " onto itself");
    }
    if (S_ISDIR(existing->st_mode))
      Fail(err::kPermissionDenied, "Permission denied: " + target + " is a folder");
    if (!overwrite) Fail(err::kFileAlreadyExists, "File already exists: " + target);
    // CopyFileReplacing does not look at the target's write bit, so a read-only target has to be
    // refused here.
    if (file_io::IsReadOnly(*existing))
      Fail(err::kPermissionDenied, "Permission denied: " + target + " is read-only");
  }
  file_io::CopyFileReplacing(source, target);
}

// Merges the source into a destination folder: items there without a counterpart in the source
// stay. A failure stops the copy midway, and what was copied before it remains.
void CopyTree(const std::string& source, const std::string& destination, bool overwrite) {
  // Same-named items already in the destination are matched without regard to case.
  FolderIndex existing(destination);
  for (const DirEntry& entry : ListFolder(source)) {
    const std::string from = JoinPath(source, entry.name);
    const std::string target_name = existing.Match(entry.name);
    const std::string to = JoinPath(destination, target_name);
    if (S_ISDIR(entry.st.st_mode)) {
      EnsureFolder(to);
      // Recorded so that a later source entry differing just in letter case lands on the same
      // target: "Img" and "img" in the source end up in one folder.
      existing.Add(target_name);
      CopyTree(from, to, overwrite);
    } else if (S_ISREG(entry.st.st_mode)) {
      CopyOneFile(from, entry.st, to, overwrite);
      existing.Add(target_name);
    }
    // Symbolic links and special files are not copied: a link could lead out of the web root.
  }
}

// The first read-only item in the tree (the folder itself included), links not followed.
std::optional<std::string> FindReadOnly(const std::string& folder, const struct stat& folder_stat) {
  // A folder is tested before its contents. Links and special files are passed over, so their own
  // bits cannot block a delete.
  if (file_io::IsReadOnly(folder_stat)) return folder;
  for (const DirEntry& entry : ListFolder(folder)) {
    const std::string path = JoinPath(folder, entry.name);
    if (S_ISDIR(entry.st.st_mode)) {
      if (std::optional<std::string> found = FindReadOnly(path, entry.st)) return found;
    } else if (S_ISREG(entry.st.st_mode) && file_io::IsReadOnly(entry.st)) {
      return path;
    }
  }
  return std::nullopt;
}

// Empties the folder depth first, because rmdir takes just an empty one. Entry types come from
// lstat, so a link to a folder is unlinked and not entered.
void RemoveTree(const std::string& folder) {
  // The owner needs write access to a folder to remove what it holds.
  if (std::optional<struct stat> st = StatNoFollow(folder); st && (st->st_mode & S_IWUSR) == 0) {
    // Listing needs the read bit, and removing entries needs write and search. The other bits
    // stay, so 0555 becomes 0755.
    chmod(folder.c_str(), (st->st_mode & 07777) | S_IWUSR | S_IXUSR | S_IRUSR);
  }
  for (const DirEntry& entry : ListFolder(folder)) {
    const std::string path = JoinPath(folder, entry.name);
    if (S_ISDIR(entry.st.st_mode)) {
      RemoveTree(path);
    } else if (unlink(path.c_str()) != 0) {
      file_io::ThrowErrno(errno, "Cannot delete", path);
    }
  }
  if (rmdir(folder.c_str()) != 0) file_io::ThrowErrno(errno, "Cannot delete folder", folder);
}

// Re-raises a conversion error of a file's text with the file's path in the description.
template <typename F>
auto NamingPath(const std::string& path, F f) -> decltype(f()) {
  try {
    return f();
  } catch (const Error& e) {
    // The code page is given bytes or text but no path, so its type mismatch gets the path added
    // here; other errors pass unchanged.
    if (e.number() != err::kTypeMismatch) throw;
    throw Error(e.number(), path + ": " + e.description(), kSource);
  }
}

// A missing or empty argument takes the fallback, so a script can leave out a middle argument and
// still pass a later one.
bool OptionalBool(Args& args, size_t i, bool fallback) {
  return args.size() > i && !args[i].IsEmpty() ? args[i].ToBool() : fallback;
}

std::string TextArg(Args& args, size_t i) { return Arg(args, i).ToText(); }

// A file or folder as page scripts see it.
class FileObject : public Dispatch {
 public:
  FileObject(FileEntry entry, int64_t size) : entry_(std::move(entry)), size_(size) {}
  std::string_view TypeName() const override { return "File"; }
  // Lets a script read a property in call form too; arguments are ignored.
  Variant Invoke(std::string_view name, Args&) override { return GetProperty(name); }
  Variant GetProperty(std::string_view name) override {
    if (EqualsIgnoreCase(name, "Name")) return Variant(entry_.name);
    if (EqualsIgnoreCase(name, "Path")) return Variant(entry_.path);
    if (EqualsIgnoreCase(name, "Size")) return Variant::FromInt64(size_);
    ThrowUnknown(name);
  }

 private:
  FileEntry entry_;
  // Measured when the object is made; later changes to the file do not show.
  int64_t size_;
};

class FolderObject : public Dispatch {
 public:
  FolderObject(const CodePage& code_page, FileEntry entry) : fs_(code_page), entry_(std::move(entry)) {}
  std::string_view TypeName() const override { return "Folder"; }
  Variant Invoke(std::string_view name, Args&) override { return GetProperty(name); }
  Variant GetProperty(std::string_view name) override {
    if (EqualsIgnoreCase(name, "Name")) return Variant(entry_.name);
    if (EqualsIgnoreCase(name, "Path")) return Variant(entry_.path);
    if (EqualsIgnoreCase(name, "Files")) {
      // Built anew on each request, so a script that asks again sees the folder as it is then,
      // while a collection it already holds stays the same.
      auto files = std::make_shared<DispatchCollection>("Files");
      for (FileEntry& file : fs_.GetFolderFiles(entry_.path)) {
        // A file that vanished since the listing is still handed out, with size 0.
        const std::optional<struct stat> st = StatNoFollow(file.path);
        // Copied first, because the entry is moved into the object on the next line.
        std::string key = file.name;
        files->Add(std::make_shared<FileObject>(std::move(file), st ? st->st_size : 0), std::move(key));
      }
      return Variant(std::shared_ptr<Dispatch>(files));
    }
    if (EqualsIgnoreCase(name, "SubFolders")) {
      auto folders = std::make_shared<DispatchCollection>("Folders");
      for (FileEntry& folder : fs_.GetSubFolders(entry_.path)) {
        std::string key = folder.name;
        // The new object holds just name and path. Its own contents are read when a script asks,
        // so deep trees cost nothing up front.
        folders->Add(std::make_shared<FolderObject>(fs_.code_page(), std::move(folder)), std::move(key));
      }
      return Variant(std::shared_ptr<Dispatch>(folders));
    }
    ThrowUnknown(name);
  }

 private:
  FileSystem fs_;  // its own, so the object outlives the one that made it
  FileEntry entry_;
};

}  // namespace

std::string FileSystem::Resolve(std::string_view path) const { return file_io::ResolvePath(path); }

bool FileSystem::FolderExists(std::string_view path) const {
  // Without this an empty path would reach IsFolder, which takes it for the current folder.
  if (path.empty()) return false;
  return IsFolder(Resolve(path));
}

bool FileSystem::FileExists(std::string_view path) const {
  if (path.empty()) return false;
  const std::optional<struct stat> st = StatFollow(Resolve(path));
  // A link to a regular file counts; folders, pipes and devices do not.
  return st && S_ISREG(st->st_mode);
}

void FileSystem::CreateFolder(std::string_view path) const {
  const std::string folder = Resolve(path);
  if (folder.empty()) Fail(err::kPathNotFound, "Path not found: empty folder name");
  // Tested without following links, so a link whose target is gone also counts as in the way.
  if (StatNoFollow(folder)) Fail(err::kFileAlreadyExists, "File already exists: " + folder);
  const std::string parent = ParentOf(folder);
  // Makes one level and demands the parent, unlike EnsureFolder, which CopyFolder uses for its
  // destination.
  if (!IsFolder(parent)) Fail(err::kPathNotFound, "Path not found: " + (parent.empty() ? "." : parent));
  if (mkdir(folder.c_str(), 0777) != 0) file_io::ThrowErrno(errno, "Cannot create folder", folder);
}

void FileSystem::CopyFolder(std::string_view source, std::string_view destination, bool overwrite) const {
  const std::string from = Resolve(source);
  if (from.empty() || !IsFolder(from)) Fail(err::kPathNotFound, "Path not found: " + from);
  const std::string to = Resolve(destination);
  if (to.empty()) Fail(err::kPathNotFound, "Path not found: empty destination");
  // A destination inside the source would copy itself without end.
  std::error_code ec;
  const std::filesystem::path from_real = std::filesystem::canonical(from, ec);
  // Comparing real paths sees through links and "..". The weak form is used because the
  // destination need not exist yet.
  const std::filesystem::path to_real = std::filesystem::weakly_canonical(to, ec);
  if (!ec) {
    const std::string f = from_real.string();
    const std::string t = to_real.string();
    // The prefix must end at a separator: "/a/b" lies inside "/a", but "/ab" does not. The root
    // already ends in one, so it is treated apart.
    if (t == f ||
        (t.size() > f.size() && t.compare(0, f.size(), f) == 0 && (f == "/" || t[f.size()] == '/'))) {
      Fail(err::kPermissionDenied,
           "Permission denied: cannot copy folder " + from + " into itself (" + to + ")");
    }
  }
  // Comes after the test above, so a copy refused there creates no folder.
  EnsureFolder(to);
  CopyTree(from, to, overwrite);
}

void FileSystem::CopyFile(std::string_view source, std::string_view destination, bool overwrite) const {
  const std::string normal = file_io::NormalizePath(source);
  const std::string pattern = NameOf(normal);
  // Read from the raw text, because Resolve drops the trailing separator that marks the
  // destination as a folder.
  const bool into_folder_named =
      !destination.empty() && (destination.back() == '/' || destination.back() == '\\');
  // Wildcards count in the last name alone. The folder part is resolved on its own, so the pattern
  // is not looked up as a file name.
  if (HasWildcard(pattern)) {
    const std::string folder = Resolve(ParentOf(normal));
    if (!IsFolder(folder)) Fail(err::kPathNotFound, "Path not found: " + folder);
    const std::string target_folder = Resolve(destination);
    if (!IsFolder(target_folder)) Fail(err::kPathNotFound, "Path not found: " + target_folder);
    std::vector<DirEntry> matches;
    for (DirEntry& entry : ListFolder(folder)) {
      // Types come from lstat, so links do not match here, though a link named without wildcards
      // is followed further down.
      if (S_ISREG(entry.st.st_mode) && WildcardMatch(pattern, entry.name))
        matches.push_back(std::move(entry));
    }
    if (matches.empty()) Fail(err::kFileNotFound, "File not found: " + JoinPath(folder, pattern));
    FolderIndex existing(target_folder);
    for (const DirEntry& entry : matches) {
      const std::string target_name = existing.Match(entry.name);
      CopyOneFile(JoinPath(folder, entry.name), entry.st, JoinPath(target_folder, target_name), overwrite);
      // Keeps the index up to date, so two matches that differ just in case share one target, and
      // the second then meets the overwrite test.
      existing.Add(target_name);
    }
    return;
  }
  const std::string from = Resolve(normal);
  const std::optional<struct stat> st = StatFollow(from);
  if (from.empty() || !st || !S_ISREG(st->st_mode)) Fail(err::kFileNotFound, "File not found: " + from);
  std::string to = Resolve(destination);
  // With no "out" on disk, "out/" fails, while "out" becomes the name of the new file.
  if (into_folder_named || IsFolder(to)) {
    if (!IsFolder(to)) Fail(err::kPathNotFound, "Path not found: " + to);
    // Resolved again, because the folder may already hold the file in another letter case.
    to = file_io::ResolvePath(JoinPath(to, NameOf(from)));
  }
  if (to.empty()) Fail(err::kPathNotFound, "Path not found: empty destination");
  CopyOneFile(from, *st, to, overwrite);
}

void FileSystem::DeleteFolder(std::string_view path, bool force) const {
  const std::string folder = Resolve(path);
  const std::optional<struct stat> st = StatNoFollow(folder);
  if (folder.empty() || !st) Fail(err::kPathNotFound, "Path not found: " + folder);
  if (S_ISLNK(st->st_mode)) {
    // A link to a folder is removed itself; what it points to stays.
    if (!IsFolder(folder)) Fail(err::kPathNotFound, "Path not found: " + folder);
    if (unlink(folder.c_str()) != 0) file_io::ThrowErrno(errno, "Cannot delete folder", folder);
    return;
  }
  if (!S_ISDIR(st->st_mode)) Fail(err::kPathNotFound, "Path not found: " + folder);
  if (!force) {
    // Checked before anything is removed, so a refused delete leaves the folder whole.
    if (std::optional<std::string> locked = FindReadOnly(folder, *st)) {
      Fail(err::kPermissionDenied, "Permission denied: " + *locked + " is read-only");
    }
  }
  RemoveTree(folder);
}

void FileSystem::DeleteFile(std::string_view path, bool force) const {
  const std::string normal = file_io::NormalizePath(path);
  const std::string pattern = NameOf(normal);
  // The matches are gathered with their status first, so the read-only test covers all of them
  // before the first unlink and a refusal there removes nothing.
  std::vector<std::pair<std::string, struct stat>> victims;
  if (HasWildcard(pattern)) {
    const std::string folder = Resolve(ParentOf(normal));
    if (!IsFolder(folder)) Fail(err::kPathNotFound, "Path not found: " + folder);
    for (const DirEntry& entry : ListFolder(folder)) {
      // Takes whatever is not a folder. A matching link is removed itself, and the file it points
      // to stays.
      if (!S_ISDIR(entry.st.st_mode) && WildcardMatch(pattern, entry.name)) {
        victims.emplace_back(JoinPath(folder, entry.name), entry.st);
      }
    }
    if (victims.empty()) Fail(err::kFileNotFound, "File not found: " + JoinPath(folder, pattern));
  } else {
    const std::string file = Resolve(normal);
    const std::optional<struct stat> st = StatNoFollow(file);
    if (file.empty() || !st || S_ISDIR(st->st_mode)) Fail(err::kFileNotFound, "File not found: " + file);
    victims.emplace_back(file, *st);
  }
  if (!force) {
    for (const auto& [file, st] : victims) {
      // Just regular files are tested, since the write bit of a link says nothing about its
      // target.
      if (S_ISREG(st.st_mode) && file_io::IsReadOnly(st)) {
        Fail(err::kPermissionDenied, "Permission denied: " + file + " is read-only");
      }
    }
  }
  for (const auto& [file, st] : victims) {
    if (unlink(file.c_str()) != 0) file_io::ThrowErrno(errno, "Cannot delete", file);
  }
}

std::vector<FileEntry> FileSystem::GetFolderFiles(std::string_view path) const {
  const std::string folder = Resolve(path);
  if (folder.empty() || !IsFolder(folder)) Fail(err::kPathNotFound, "Path not found: " + folder);
  std::vector<FileEntry> files;
  for (const DirEntry& entry : ListFolder(folder)) {
    // Links to files are left out, as the type is that of the entry itself. The order by name
    // comes from ListFolder.
    if (S_ISREG(entry.st.st_mode)) files.push_back({entry.name, JoinPath(folder, entry.name)});
  }
  return files;
}

std::vector<FileEntry> FileSystem::GetSubFolders(std::string_view path) const {
  const std::string folder = Resolve(path);
  if (folder.empty() || !IsFolder(folder)) Fail(err::kPathNotFound, "Path not found: " + folder);
  std::vector<FileEntry> folders;
  for (const DirEntry& entry : ListFolder(folder)) {
    // Links to folders are left out, so a script that walks down through SubFolders cannot be led
    // round in a circle by a link.
    if (S_ISDIR(entry.st.st_mode)) folders.push_back({entry.name, JoinPath(folder, entry.name)});
  }
  return folders;
}

std::unique_ptr<TextStream> FileSystem::OpenTextFile(std::string_view path, IoMode mode, bool create) const {
  const std::string file = Resolve(path);
  if (file.empty()) Fail(err::kFileNotFound, "File not found: empty file name");
  const std::optional<struct stat> st = StatFollow(file);
  if (st && S_ISDIR(st->st_mode)) Fail(err::kPermissionDenied, "Permission denied: " + file + " is a folder");
  switch (mode) {
    case IoMode::kForReading: {
      if (!st) {
        if (!create) Fail(err::kFileNotFound, "File not found: " + file);
        // The file has to exist on disk after the call, even though there is nothing to read from
        // it.
        file_io::WriteFileReplacing(file, "");
        return TextStream::ForReading(file, "");
      }
      return TextStream::ForReading(file, ReadAllText(file));
    }
    case IoMode::kForWriting:
    case IoMode::kForAppending: {
      if (!st && !create) Fail(err::kFileNotFound, "File not found: " + file);
      if (!IsFolder(ParentOf(file))) Fail(err::kPathNotFound, "Path not found: " + ParentOf(file));
      if (st && file_io::IsReadOnly(*st))
        Fail(err::kPermissionDenied, "Permission denied: " + file + " is read-only");
      // Appending decodes the present content and hands it to the stream as its starting text.
      // Writing starts empty and does not read the old content.
      std::string initial = st && mode == IoMode::kForAppending ? ReadAllText(file) : "";
      return TextStream::ForWriting(file, code_page_, std::move(initial));
    }
  }
  // Reached by a number cast to IoMode that is none of its modes; Invoke turns such numbers away
  // before it calls.
  Fail(err::kInvalidProcedureCall, "Invalid mode " + std::to_string(static_cast<int>(mode)) + " for " + file);
}

std::unique_ptr<TextStream> FileSystem::CreateTextFile(std::string_view path, bool overwrite) const {
  const std::string file = Resolve(path);
  if (file.empty()) Fail(err::kPathNotFound, "Path not found: empty file name");
  if (!IsFolder(ParentOf(file))) Fail(err::kPathNotFound, "Path not found: " + ParentOf(file));
  if (const std::optional<struct stat> st = StatFollow(file)) {
    if (S_ISDIR(st->st_mode)) Fail(err::kPermissionDenied, "Permission denied: " + file + " is a folder");
    // An existing file is refused unless overwrite is set; with it set, a read-only file is still
    // refused below.
    if (!overwrite) Fail(err::kFileAlreadyExists, "File already exists: " + file);
    if (file_io::IsReadOnly(*st))
      Fail(err::kPermissionDenied, "Permission denied: " + file + " is read-only");
  }
  return TextStream::ForWriting(file, code_page_);
}

std::string FileSystem::ReadAllText(std::string_view path) const {
  const std::string file = Resolve(path);
  const std::string bytes = file_io::ReadFileBytes(file);
  return NamingPath(file, [&] { return code_page_.Decode(bytes); });
}

void FileSystem::WriteAllText(std::string_view path, std::string_view utf8_text) const {
  const std::string file = Resolve(path);
  // The whole text is encoded before the file is touched, so a conversion error leaves the old
  // content in place.
  const std::string bytes = NamingPath(file, [&] { return code_page_.Encode(utf8_text); });
  file_io::WriteFileReplacing(file, bytes);
}

Variant FileSystem::Invoke(std::string_view name, Args& args) {
  if (EqualsIgnoreCase(name, "FolderExists")) return Variant(FolderExists(TextArg(args, 0)));
  if (EqualsIgnoreCase(name, "FileExists")) return Variant(FileExists(TextArg(args, 0)));
  // Both names answer with a folder object and differ in what must hold first: CreateFolder fails
  // when the folder exists, GetFolder when it does not.
  if (EqualsIgnoreCase(name, "CreateFolder") || EqualsIgnoreCase(name, "GetFolder")) {
    const std::string path = TextArg(args, 0);
    if (EqualsIgnoreCase(name, "CreateFolder")) {
      CreateFolder(path);
    } else if (!FolderExists(path)) {
      Fail(err::kPathNotFound, "Path not found: " + Resolve(path));
    }
    // Resolved after the folder is known to exist, so Name and Path show the spelling on disk.
    const std::string folder = Resolve(path);
    return Variant(std::shared_ptr<Dispatch>(
        std::make_shared<FolderObject>(code_page_, FileEntry{NameOf(folder), folder})));
  }
  if (EqualsIgnoreCase(name, "CopyFolder")) {
    // Copies overwrite unless told otherwise, while the deletes below spare read-only items unless
    // force is passed.
    CopyFolder(TextArg(args, 0), TextArg(args, 1), OptionalBool(args, 2, true));
    return Variant();
  }
  if (EqualsIgnoreCase(name, "CopyFile")) {
    CopyFile(TextArg(args, 0), TextArg(args, 1), OptionalBool(args, 2, true));
    return Variant();
  }
  if (EqualsIgnoreCase(name, "DeleteFolder")) {
    DeleteFolder(TextArg(args, 0), OptionalBool(args, 1, false));
    return Variant();
  }
  if (EqualsIgnoreCase(name, "DeleteFile")) {
    DeleteFile(TextArg(args, 0), OptionalBool(args, 1, false));
    return Variant();
  }
  if (EqualsIgnoreCase(name, "OpenTextFile")) {
    const int32_t mode = args.size() > 1 && !args[1].IsEmpty() ? args[1].ToLong() : 1;
    // The number is cast straight to IoMode below, so anything but these three must be stopped
    // here.
    if (mode != 1 && mode != 2 && mode != 8) {
      Fail(err::kInvalidProcedureCall, "OpenTextFile: invalid mode " + std::to_string(mode));
    }
    const bool create = OptionalBool(args, 2, false);
    // Format: 0 (the code page) or -2 (the system default, the same here); -1 asks for UTF-16.
    if (args.size() > 3 && !args[3].IsEmpty() && args[3].ToLong() == -1) {
      Fail(err::kInvalidProcedureCall, "OpenTextFile: Unicode (UTF-16) text files are not supported");
    }
    return Variant(
        std::shared_ptr<Dispatch>(OpenTextFile(TextArg(args, 0), static_cast<IoMode>(mode), create)));
  }
  if (EqualsIgnoreCase(name, "CreateTextFile")) {
    // Tested before CreateTextFile is called, so a refused request does not touch the disk.
    if (OptionalBool(args, 2, false)) {
      Fail(err::kInvalidProcedureCall, "CreateTextFile: Unicode (UTF-16) text files are not supported");
    }
    return Variant(std::shared_ptr<Dispatch>(CreateTextFile(TextArg(args, 0), OptionalBool(args, 1, true))));
  }
  ThrowUnknown(name);
}

}  // namespace velmora
