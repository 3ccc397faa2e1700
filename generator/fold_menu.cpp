/*
 * Turns one menu item into the HTML list lines of the control panel's fold menu. FoldEntry passes
 * the item's four texts through AspPageText and then picks a builder by module code, so the
 * builders join texts that are already escaped and must not be given raw ones. The builders keep
 * no state, and each line they produce ends in CR LF.
 */
#include "generator/fold_menu.h"

#include "generator/generator_text.h"

namespace velmora::generator {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// after_link lands between the closing link tag and the closing list tag; only code 02 at top
// level fills it, with the item's parent text.
std::string EditorLink(const MenuItemText& item, std::string_view after_link) {
  return "        <li id=foldheader><a href='user/Admin_editor.asp?file=" + item.href + "&filename=" + item.name +
         " 'target='main'>" + item.name + "</a>" + std::string(after_link) + "</li>" + std::string(kCrLf);
}

std::string Group(const MenuItemText& item, MenuLevel level, std::string_view table, std::string_view list_page,
                  bool with_orders) {
  // A second-level item is marked by a leading dash: "News" is shown as "-News" there and as
  // "News" at top level.
  std::string dash = level == MenuLevel::kSecond ? "-" : "";
  std::string text = "        <li id=foldheader>" + dash + item.name + "</li>\r\n";
  text += "        <ul id=foldinglist style=display:none>\r\n";
  text += "          <li><a href='class/main.asp?mnid=" + item.id + "&TableName=" + std::string(table) +
          "&WindowName=" + item.name + "' target=main>" + item.name + "分类</a></li>\r\n";
  text += "          <li><a href='" + std::string(list_page) + "?mnid=" + item.id + "&WindowName=" + item.name +
          "' target=main>" + item.name + "管理</a></li>\r\n";
  // Only code 03 asks for the order line, so its group has six lines where the news group has
  // five.
  if (with_orders) {
    text += "          <li><a href='product/order_list.asp?mnid=" + item.id + "&WindowName=" + item.name +
            "' target=main>订单管理</a></li>\r\n";
  }
  text += "        </ul>\r\n";
  return text;
}

std::string ModuleLink(const MenuItemText& item, MenuLevel level, std::string_view page) {
  std::string dash = level == MenuLevel::kSecond ? "-" : "";
  return "        <li id=foldheader><a href='" + std::string(page) + "?mnid=" + item.id + "&WindowName=" +
         item.name + "' target='main'>" + dash + item.name + "</a></li>\r\n";
}

}  // namespace

std::string FoldEntry(std::string_view code, const MenuItemText& stored, MenuLevel level) {
  // admin/folder.asp is part of a page the host runs: the member's texts may not open script there.
  const MenuItemText item{AspPageText(stored.id), AspPageText(stored.name), AspPageText(stored.href),
                          AspPageText(stored.parent)};
  // Codes are compared as exact text, so "2" or "02 " matches nothing and falls through to the
  // empty result.
  if (code == "02") return EditorLink(item, level == MenuLevel::kTop ? item.parent : "");
  if (code == "07" || code == "08" || code == "09") return EditorLink(item, "");
  if (code == "03") return Group(item, level, "web_product_class", "product/main.asp", true);
  if (code == "04") return Group(item, level, "web_news_class", "news/main.asp", false);
  if (code == "05") return ModuleLink(item, level, "job/main.asp");
  if (code == "06") return ModuleLink(item, level, "guestbook/guestbook.asp");
  return "";
}

}  // namespace velmora::generator
