// The control-panel fold menu: the entries of admin/folder.asp that link each menu item to the
// control-panel page editing its module (page editor, products, news, jobs, guestbook).
//
//   MenuItemText item{"7", "News", "news.htm", "0"};
//   FoldEntry("04", item, MenuLevel::kTop);   // the five-line news group, each line ending in CR LF
//
// Values are inserted as stored (trimmed), written through AspPageText since folder.asp is included
// by a page the host runs; module codes other than 02 to 09 give no entry.
#pragma once

#include <string>
#include <string_view>

namespace velmora::generator {

enum class MenuLevel { kTop, kSecond };

// The trimmed texts of one menu item that menu texts are made of.
struct MenuItemText {
  std::string id;
  std::string name;
  std::string href;
  std::string parent;  // mn_parent as text: "0" for a top-level item
};

std::string FoldEntry(std::string_view module_code, const MenuItemText& item, MenuLevel level);

}  // namespace velmora::generator
