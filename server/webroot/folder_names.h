// FolderNames: the names in the folders of the web root, read once per folder and kept until the
// folder changes, so that matching a request's names without regard to letter case ("/home/anna/"
// finding "Home/anna") costs no reading of the folder per request.
//
//   FolderNames names;
//   std::optional<std::string> name = names.Find("/srv/www", "home");   // "Home"
//
// The match is the one the file system object makes (file_io.h ResolvePath): the exact name when it
// exists, else the first matching name in byte order. A folder's names are kept with its stamp
// (modification and change time to the nanosecond, device and inode); every Find checks the stamp
// with one stat, and an entry added, removed or renamed in the folder changes it, so the next Find
// reads the folder again. At most kMaxFolders folders are kept; one more starts anew.
// Thread-safety: Find may be called from every event loop at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora {

class FolderNames {
 public:
  static constexpr size_t kMaxFolders = 4096;

  // The name in `folder` (a physical path) that matches `name`; nullopt when none does or the folder
  // cannot be read.
  std::optional<std::string> Find(const std::string& folder, std::string_view name) const;

 private:
  struct Listing {
    int64_t modified_ns = 0;
    int64_t changed_ns = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    std::set<std::string, std::less<>> names;
    std::map<std::string, std::string, std::less<>> by_lower;  // lower case -> first name in byte order
  };

  std::shared_ptr<const Listing> Read(const std::string& folder) const;

  mutable std::mutex mutex_;
  mutable std::unordered_map<std::string, std::shared_ptr<const Listing>> folders_;
};

}  // namespace velmora
