/*
 * Keeps computed values for as long as the files they came from stay the same. Store records a
 * value with its file stamps, and FindAny checks those against the disk on each lookup. Callers
 * should take stamps before reading the files, so that a change in between makes the entry stale.
 */
#include "platform/file_value_cache.h"

#include <sys/stat.h>

namespace velmora {
namespace {

int64_t Nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

FileStamp FileStamp::Of(const std::filesystem::path& path) {
  FileStamp stamp;
  stamp.path = path;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.modified_ns = Nanoseconds(st.st_mtim);
  stamp.changed_ns = Nanoseconds(st.st_ctim);
  stamp.size = static_cast<int64_t>(st.st_size);
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.exists = true;
  return stamp;
}

bool FileStamp::Unchanged() const {
  struct stat st;
  if (!exists || ::stat(path.c_str(), &st) != 0) return false;
  // The change time catches an edit whose modification time was set back; device and inode catch a
  // file replaced by renaming.
  return Nanoseconds(st.st_mtim) == modified_ns && Nanoseconds(st.st_ctim) == changed_ns &&
         static_cast<int64_t>(st.st_size) == size && static_cast<uint64_t>(st.st_dev) == device &&
         static_cast<uint64_t>(st.st_ino) == inode;
}

std::shared_ptr<const void> FileValueCache::FindAny(const std::string& key) const {
  std::shared_ptr<const Entry> entry;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    // Sharing the entry lets the stat calls run outside the lock, even if another thread clears
    // the map.
    entry = it->second;
  }
  for (const FileStamp& stamp : entry->files) {
    if (!stamp.Unchanged()) return nullptr;
  }
  return entry->value;
}

void FileValueCache::Store(const std::string& key, std::vector<FileStamp> files, std::shared_ptr<const void> value) {
  for (const FileStamp& stamp : files) {
    if (!stamp.exists) return;
  }
  auto entry = std::make_shared<const Entry>(Entry{std::move(files), std::move(value)});
  std::lock_guard<std::mutex> lock(mutex_);
  // A new key arriving at a full cache empties it entirely; replacing an existing key does not.
  if (entries_.size() >= kMaxEntries && entries_.find(key) == entries_.end()) entries_.clear();
  entries_[key] = std::move(entry);
}

}  // namespace velmora
