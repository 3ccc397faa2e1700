/*
 * Matches a name against a folder's entries, by exact spelling first and then by lower case. Find
 * takes the folder's stamp with stat, picks up the kept listing under the mutex, and calls Read
 * when there is none or the stamps differ. Read builds a fresh listing and puts it in folders_. A
 * stored listing is not changed again, so threads search it through their own shared_ptr without
 * the lock.
 */
#include "server/webroot/folder_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace velmora {
namespace {

int64_t Nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

std::string Lower(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter matters: tolower is undefined for the negative values that
  // non-ASCII bytes have in a signed char.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::optional<std::string> FolderNames::Find(const std::string& folder, std::string_view name) const {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  std::shared_ptr<const Listing> listing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = folders_.find(folder);
    if (it != folders_.end()) listing = it->second;
  }
  if (!listing || listing->modified_ns != Nanoseconds(st.st_mtim) || listing->changed_ns != Nanoseconds(st.st_ctim) ||
      listing->device != static_cast<uint64_t>(st.st_dev) || listing->inode != static_cast<uint64_t>(st.st_ino)) {
    listing = Read(folder);
    if (!listing) return std::nullopt;
  }
  if (listing->names.find(name) != listing->names.end()) return std::string(name);
  auto match = listing->by_lower.find(Lower(name));
  if (match == listing->by_lower.end()) return std::nullopt;
  return match->second;
}

std::shared_ptr<const FolderNames::Listing> FolderNames::Read(const std::string& folder) const {
  auto listing = std::make_shared<Listing>();
  // The stamp before the names: a change while they are read is seen by the next Find.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return nullptr;
  listing->modified_ns = Nanoseconds(st.st_mtim);
  listing->changed_ns = Nanoseconds(st.st_ctim);
  listing->device = static_cast<uint64_t>(st.st_dev);
  listing->inode = static_cast<uint64_t>(st.st_ino);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return nullptr;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    listing->names.insert(name);
    auto [it, inserted] = listing->by_lower.emplace(Lower(name), name);
    // readdir gives no fixed order, so the smaller name has to win here: of "home" and "HOME",
    // "HOME" is kept whichever comes first.
    if (!inserted && name < it->second) it->second = name;
  }
  ::closedir(dir);
  // Locked only after the disk work, so a slow folder does not hold up other lookups. Two threads
  // may read one folder at once; the later listing stays.
  std::lock_guard<std::mutex> lock(mutex_);
  if (folders_.size() >= kMaxFolders && folders_.find(folder) == folders_.end()) folders_.clear();
  folders_[folder] = listing;
  return listing;
}

}  // namespace velmora
