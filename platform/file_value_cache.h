// FileValueCache: values worked out from files (a compiled page, the settings of conn.asp), kept
// until one of the files they came from changes.
//
//   FileStamp stamp = FileStamp::Of(path);          // before reading the file
//   settings = Parse(ReadFile(path));
//   cache.Store("conn:" + path, {stamp}, std::make_shared<const Settings>(settings));
//   std::shared_ptr<const Settings> kept = cache.Find<Settings>("conn:" + path);  // null once changed
//
// A file counts as unchanged while its modification time and change time (to the nanosecond), size,
// device and inode are those of its stamp; checking costs one stat per file. The change time and the
// inode catch a file replaced with its old modification time kept (cp -p, rsync -a, an unpacked
// archive): writing the file or renaming another over it sets a new change time, which no tool can
// set back. A stamp is taken before the file is read, so a change
// made while it is read is seen by the next Find. At most kMaxEntries values are kept; a Store that
// would pass that starts the cache anew.
// Thread-safety: Find and Store may be called from any thread; values are shared read-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

// A file's times, size and identity, to tell cheaply whether it changed since.
struct FileStamp {
  std::filesystem::path path;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;  // the inode's change time
  int64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool exists = false;

  static FileStamp Of(const std::filesystem::path& path);
  // True when the file still exists with the same times, size, device and inode.
  bool Unchanged() const;
};

class FileValueCache {
 public:
  static constexpr size_t kMaxEntries = 4096;

  // The value stored under `key` while every file of its stamps is unchanged; else null.
  std::shared_ptr<const void> FindAny(const std::string& key) const;
  template <typename T>
  std::shared_ptr<const T> Find(const std::string& key) const {
    return std::static_pointer_cast<const T>(FindAny(key));
  }
  // Keeps `value` under `key`; a value whose files could not all be stamped is not kept.
  void Store(const std::string& key, std::vector<FileStamp> files, std::shared_ptr<const void> value);

 private:
  struct Entry {
    std::vector<FileStamp> files;
    std::shared_ptr<const void> value;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const Entry>> entries_;
};

}  // namespace velmora
