// FileBeneath: reads and replaces one file inside a folder, reached part by part from the folder
// without following any symbolic link, so that no link put in place of a part (before or during the
// call) can lead outside the folder. The folder itself is opened once (it may not be a link either;
// the path above it may); every further part is opened relative to the one before with
// O_NOFOLLOW, and a new text is written to a temporary file in the file's own folder and renamed
// over the file's name there.
//
//   FileBeneath file("/srv/www/home/anna", {"css", "site.css"});
//   if (!file.Reachable()) ...                        // a part missing, not a folder, or a link
//   std::optional<std::string> bytes = file.Read(512 * 1024);   // nullopt: larger
//   file.Replace(bytes);
//
// Failure: Read and Replace throw velmora::Error (kPathNotFound when the way is no longer there,
// kPermissionDenied when the file is a link or no regular file, or cannot be read or written).
// Thread-safety: one object on one thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class FileBeneath {
 public:
  // `parts`: the file's path below `folder`, one plain name per part, as they are spelled there.
  FileBeneath(const std::string& folder, std::vector<std::string> parts);
  ~FileBeneath();
  FileBeneath(const FileBeneath&) = delete;
  FileBeneath& operator=(const FileBeneath&) = delete;

  // True when every folder on the way was opened (the file itself may be missing).
  bool Reachable() const { return folder_fd_ >= 0; }
  // True when the file exists as a regular file (not a link).
  bool Exists() const;
  // The file's bytes; nullopt when it holds more than `max_bytes`.
  std::optional<std::string> Read(size_t max_bytes) const;
  // Replaces the file (or creates it) with `bytes`; a file in the way that is a link, a folder or
  // anything but a regular file is left alone and refused.
  void Replace(std::string_view bytes) const;

 private:
  std::string shown_;  // the path, for messages
  std::string name_;   // the last part
  int folder_fd_ = -1;  // the folder holding the file
};

}  // namespace velmora
