/*
 * Walks two menu levels with one query for the top items and one more for each item's children.
 * Every row adds its lines to the script, and HandleColumnPage serves both levels for the fold
 * menu and the page builder. The builder is called during the walk, before the result is complete.
 */
#include "generator/menu_walk.h"

#include <optional>

#include "generator/generator_text.h"
#include "platform/database/recordset.h"

namespace velmora::generator {
namespace {

// Serves both levels: parent 0 gives the top items, an item's id its children. Children of a
// disabled item are not reached, since only returned rows are followed.
constexpr std::string_view kItemsSql =
    "select * from menu where m_id=? and mn_enable>0 and mn_parent=? order by mn_index";

struct ColumnPage {
  std::string href;
  std::string code;
};

std::optional<ColumnPage> LookUpColumnPage(Connection& connection, const Variant& tm_id) {
  Recordset rs;
  rs.Open("select tm_href, l_code from Templet_Menu where id=?", connection, CursorType::kKeyset,
          LockType::kReadOnly, {tm_id});
  if (rs.Eof()) return std::nullopt;
  return ColumnPage{TrimmedText(rs.Field("tm_href")), TrimmedText(rs.Field("l_code"))};
}

MenuItemText ItemText(const Recordset& row) {
  return {TrimmedText(row.Field("id")), TrimmedText(row.Field("mn_name")), TrimmedText(row.Field("mn_href")),
          TrimmedText(row.Field("mn_parent"))};
}

// Escapes for the apostrophes that ScriptLines puts around each value.
std::string Js(std::string_view value) { return JsStringText(value, '\''); }

// The four script lines of one item: <prefix>_Text[n]=... for Text, Target, Href, Class.
std::string ScriptLines(std::string_view prefix, const std::string& position, const Recordset& row,
                        const MenuItemText& item) {
  // With prefix "SubMenu0" and position "2" the first line assigns SubMenu0_Text[2].
  std::string p(prefix);
  return p + "_Text[" + position + "]='" + Js(item.name) + "';\r\n" + p + "_Target[" + position + "]='" +
         Js(TrimmedText(row.Field("mn_target"))) + "';\r\n" + p + "_Href[" + position + "]='" + Js(item.href) +
         "';\r\n" + p + "_Class[" + position + "]='" + Js(TrimmedText(row.Field("mn_class"))) + "';\r\n\r\n";
}

void HandleColumnPage(Connection& connection, const Recordset& row, const MenuItemText& item, bool selected,
                      MenuLevel level, const PageBuilder& build_page, std::string& fold_menu) {
  std::optional<ColumnPage> column = LookUpColumnPage(connection, row.Field("tm_id"));
  // An item without a column row gets neither a page nor a fold entry, though WalkMenu still
  // writes its script lines.
  if (!column) return;
  // Selection governs only page building; the fold entry below is added either way.
  if (selected) build_page(MenuPage{item, column->href, TrimmedText(row.Field("mn_content"))});
  fold_menu += FoldEntry(column->code, item, level);
}

}  // namespace

bool IsSelected(std::string_view list, std::string_view id) {
  // The last id needs its comma too: "3,7," selects 7, but "3,7" does not.
  return list.empty() || list.find(std::string(id) + ",") != std::string_view::npos;
}

MenuWalkResult WalkMenu(Connection& connection, const Variant& member_id, std::string_view menu_list,
                        std::string_view submenu_list, const PageBuilder& build_page) {
  MenuWalkResult result;
  std::string& script = result.menu_script;
  script =
      "//ASP程序生成菜单开始\r\n"
      "var Menu_Text=new Array();\r\n"
      "var Menu_Target=new Array();\r\n"
      "var Menu_Href=new Array();\r\n"
      "var Menu_Class=new Array();\r\n"
      "\r\n"
      "\r\n";

  Recordset top;
  top.Open(kItemsSql, connection, CursorType::kKeyset, LockType::kReadOnly, {member_id, Variant(int32_t{0})});
  int64_t top_count = top.RecordCount();
  for (int64_t i = 0; i < top_count; ++i, top.MoveNext()) {
    MenuItemText item = ItemText(top);
    bool selected = IsSelected(menu_list, item.id);
    HandleColumnPage(connection, top, item, selected, MenuLevel::kTop, build_page, result.fold_menu);
    // The first item in menu order supplies the home values, even when it is not selected.
    if (i == 0) {
      result.home_page = item.href;
      result.home_id = item.id;
    }
    std::string pos = std::to_string(i);
    script += ScriptLines("Menu", pos, top, item);

    Recordset sub;
    sub.Open(kItemsSql, connection, CursorType::kKeyset, LockType::kReadOnly, {member_id, top.Field("id")});
    int64_t sub_count = sub.RecordCount();
    // The number is the parent's index in Menu_Text, not its database id, so the children of the
    // third top item go to SubMenu2.
    std::string sub_prefix = "SubMenu" + pos;
    // The name stands in a script line comment, so it must stay on one line; a line end would turn
    // the rest into code.
    script += "//生成‘" + OneLine(item.name) + "’二级菜单\r\n";
    if (sub_count > 0) {
      script += "var " + sub_prefix + "_Text=new Array();\r\n" + "var " + sub_prefix + "_Target=new Array();\r\n" +
                "var " + sub_prefix + "_Href=new Array();\r\n" + "var " + sub_prefix + "_Class=new Array();\r\n";
    } else {
      // Without children only the _Text variable is declared, as null; the other three are left
      // out.
      script += "var " + sub_prefix + "_Text=null;\r\n\r\n";
    }
    for (int64_t j = 0; j < sub_count; ++j, sub.MoveNext()) {
      MenuItemText sub_item = ItemText(sub);
      script += ScriptLines(sub_prefix, std::to_string(j), sub, sub_item);
      // A child of an unselected parent builds no page, even if the submenu list names it.
      bool sub_selected = selected && IsSelected(submenu_list, sub_item.id);
      HandleColumnPage(connection, sub, sub_item, sub_selected, MenuLevel::kSecond, build_page, result.fold_menu);
    }
    sub.Close();
  }
  top.Close();
  return result;
}

}  // namespace velmora::generator
