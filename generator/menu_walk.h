// The menu walk: goes through a member's enabled menu items in menu order (top-level items by
// mn_index, each followed by its second-level items) and produces at once the menu script of the
// site's common/init.js, the control-panel fold menu, the home page values, and, through the page
// builder, the pages of the selected items.
//
//   MenuWalkResult r = WalkMenu(conn, member_id, "3,7,", "", [&](const MenuPage& p) { ... });
//   r.menu_script   // "//ASP程序生成菜单开始\r\nvar Menu_Text=new Array();\r\n..."
//
// Selection: a top-level item is selected when the "menu" list is empty or holds its id followed by
// a comma (a plain text search: "15," also selects 5); a second-level item when its top-level item
// is selected and the "submenu" list is empty or holds its id followed by a comma. The script and
// the fold menu always cover every enabled item.
//
// Values go into the script's quoted strings with backslash, apostrophe and line ends escaped, so a
// name like "Tom's" cannot break the script; names without those characters are written unchanged.
// Failure: a failing query, or an error of the page builder, throws velmora::Error.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "generator/fold_menu.h"
#include "platform/database/connection.h"

namespace velmora::generator {

// A selected item whose column page exists, to be built.
struct MenuPage {
  MenuItemText item;
  std::string column_page;  // trimmed tm_href
  std::string content;      // trimmed mn_content
};

struct MenuWalkResult {
  std::string menu_script;
  std::string fold_menu;
  std::string home_page;  // first top-level item's href, "" when there is none
  std::string home_id;
};

using PageBuilder = std::function<void(const MenuPage& page)>;

// True when list is empty or contains id + ",".
bool IsSelected(std::string_view list, std::string_view id);

MenuWalkResult WalkMenu(Connection& connection, const Variant& member_id, std::string_view menu_list,
                        std::string_view submenu_list, const PageBuilder& build_page);

}  // namespace velmora::generator
