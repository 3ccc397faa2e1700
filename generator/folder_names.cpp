/*
 * Judges names by their text alone, without looking at the disk.
 */
#include "generator/folder_names.h"

#include <string>

#include "platform/error.h"

namespace velmora::generator {

bool IsFolderName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The backslash counts as a separator too, because FolderCache::Under accepts both kinds in a
  // relative name.
  return name.find_first_of("/\\") == std::string_view::npos;
}

void RequireFolderName(std::string_view what, std::string_view name) {
  if (IsFolderName(name)) return;
  throw Error(err::kInvalidProcedureCall,
              std::string(what) + " \"" + std::string(name) + "\" does not name a single folder; refused");
}

bool IsPlainPageName(std::string_view name) {
  // Two dots are refused anywhere in the name, so "a..b.htm" fails as well.
  return !name.empty() && name.find_first_of("/\\") == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

bool IsPageInsideFolder(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  // The colon test covers both "C:x.htm" and "http:x".
  return path.find(':') == std::string_view::npos && path.find("..") == std::string_view::npos;
}

}  // namespace velmora::generator
