// Checks of the names that the generator turns into paths under the web root.
//
// A member name, a template name and a counter style each name exactly one folder; a menu item's
// page (mn_href) names one file of the member folder. A name that could reach another folder is
// refused before any file step, so a generation never deletes or writes outside the member's own
// folder.
//
//   IsFolderName("anna")   == true      IsFolderName("..")          == false
//   IsPlainPageName("about.htm") == true   IsPlainPageName("sub/a.htm") == false
//   IsPageInsideFolder("sub/a.htm") == true  IsPageInsideFolder("../x.htm") == false
#pragma once

#include <string_view>

namespace velmora::generator {

// False for "", ".", ".." and any name holding "/" or "\".
bool IsFolderName(std::string_view name);
// Throws velmora::Error kInvalidProcedureCall ("<what> ... refused") when !IsFolderName(name).
void RequireFolderName(std::string_view what, std::string_view name);
// A file name lying directly in a folder: not empty, no "/", "\" or "..".
bool IsPlainPageName(std::string_view name);
// A relative path that stays inside its folder: not empty, not rooted, no drive or scheme (":"),
// no "..".
bool IsPageInsideFolder(std::string_view path);

}  // namespace velmora::generator
