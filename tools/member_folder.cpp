/*
 * Checks member names that serve as folder names and adds up the file sizes in a member's folder,
 * where an error during the walk throws instead of giving a partial sum.
 */
#include "tools/member_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/error.h"

namespace velmora {

bool IsMemberFolderName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length 3 brings the NUL into the set; without it the literal would end before the NUL.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

void RequireMemberFolderName(std::string_view name) {
  if (!IsMemberFolderName(name)) {
    throw Error(err::kInvalidProcedureCall, "The member name is not a valid folder name.", "velmora.tools");
  }
}

uint64_t FolderSizeBytes(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return 0;
  auto fail = [](const fs::path& path, const std::error_code& error) {
    throw Error(err::kPermissionDenied, "Cannot measure \"" + path.string() + "\": " + error.message(),
                "velmora.tools");
  };
  uint64_t total = 0;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  if (ec) fail(folder, ec);
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) fail(folder, ec);
    fs::file_status status = it->symlink_status(ec);
    if (ec) fail(it->path(), ec);
    if (!fs::is_regular_file(status)) continue;
    uintmax_t size = it->file_size(ec);
    if (ec) fail(it->path(), ec);
    total += size;
  }
  // A failed increment turns the iterator into the end one, so the loop stops before its own check
  // sees the error; it is caught here.
  if (ec) fail(folder, ec);
  return total;
}

}  // namespace velmora
