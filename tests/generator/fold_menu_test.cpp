// The fold-menu entries of admin/folder.asp, exact to the byte, for every module code at both levels.
#include <gtest/gtest.h>

#include "generator/fold_menu.h"
#include "generator/menu_walk.h"

namespace velmora::generator {
namespace {

// Compares the whole markup that FoldEntry returns for a module code, an item and a level, so a
// changed space, quote or \r\n fails a row. One top-level item and one second-level item serve the
// whole table. Codes 02 to 06 run at both levels and 07 to 09 at one level each, while 01, 10 and
// the empty code give an empty string. The second test covers IsSelected on its own, with no state
// shared between the two.
TEST(FoldMenu, EntriesOfEveryModuleCodeAtBothLevels) {
  // The fourth text, "0" here and "7" in sub, reaches the output in one row only: code 02 at top
  // level prints it after the link, giving </a>0</li>. The first text becomes mnid in the links of
  // codes 03 to 06.
  MenuItemText top{"7", "产品", "product.htm", "0"};
  MenuItemText sub{"12", "新品", "new.htm", "7"};
  // A case holds a pointer to top or sub and views of literals, so both items have to stay alive
  // until the loop ends. In the expected texts a second-level name gets a leading "-" for codes 03
  // to 06, but not for 02 or 08.
  struct Case {
    std::string_view code;
    MenuLevel level;
    const MenuItemText* item;
    std::string_view expected;
  } cases[] = {
      {"02", MenuLevel::kTop, &top,
       "        <li id=foldheader><a href='user/Admin_editor.asp?file=product.htm&filename=产品 'target='main'>产品</a>0</li>\r\n"},
      {"02", MenuLevel::kSecond, &sub,
       "        <li id=foldheader><a href='user/Admin_editor.asp?file=new.htm&filename=新品 'target='main'>新品</a></li>\r\n"},
      {"03", MenuLevel::kTop, &top,
       "        <li id=foldheader>产品</li>\r\n"
       "        <ul id=foldinglist style=display:none>\r\n"
       "          <li><a href='class/main.asp?mnid=7&TableName=web_product_class&WindowName=产品' target=main>产品分类</a></li>\r\n"
       "          <li><a href='product/main.asp?mnid=7&WindowName=产品' target=main>产品管理</a></li>\r\n"
       "          <li><a href='product/order_list.asp?mnid=7&WindowName=产品' target=main>订单管理</a></li>\r\n"
       "        </ul>\r\n"},
      {"03", MenuLevel::kSecond, &sub,
       "        <li id=foldheader>-新品</li>\r\n"
       "        <ul id=foldinglist style=display:none>\r\n"
       "          <li><a href='class/main.asp?mnid=12&TableName=web_product_class&WindowName=新品' target=main>新品分类</a></li>\r\n"
       "          <li><a href='product/main.asp?mnid=12&WindowName=新品' target=main>新品管理</a></li>\r\n"
       "          <li><a href='product/order_list.asp?mnid=12&WindowName=新品' target=main>订单管理</a></li>\r\n"
       "        </ul>\r\n"},
      {"04", MenuLevel::kTop, &top,
       "        <li id=foldheader>产品</li>\r\n"
       "        <ul id=foldinglist style=display:none>\r\n"
       "          <li><a href='class/main.asp?mnid=7&TableName=web_news_class&WindowName=产品' target=main>产品分类</a></li>\r\n"
       "          <li><a href='news/main.asp?mnid=7&WindowName=产品' target=main>产品管理</a></li>\r\n"
       "        </ul>\r\n"},
      {"04", MenuLevel::kSecond, &sub,
       "        <li id=foldheader>-新品</li>\r\n"
       "        <ul id=foldinglist style=display:none>\r\n"
       "          <li><a href='class/main.asp?mnid=12&TableName=web_news_class&WindowName=新品' target=main>新品分类</a></li>\r\n"
       "          <li><a href='news/main.asp?mnid=12&WindowName=新品' target=main>新品管理</a></li>\r\n"
       "        </ul>\r\n"},
      {"05", MenuLevel::kTop, &top,
       "        <li id=foldheader><a href='job/main.asp?mnid=7&WindowName=产品' target='main'>产品</a></li>\r\n"},
      {"05", MenuLevel::kSecond, &sub,
       "        <li id=foldheader><a href='job/main.asp?mnid=12&WindowName=新品' target='main'>-新品</a></li>\r\n"},
      {"06", MenuLevel::kTop, &top,
       "        <li id=foldheader><a href='guestbook/guestbook.asp?mnid=7&WindowName=产品' target='main'>产品</a></li>\r\n"},
      {"06", MenuLevel::kSecond, &sub,
       "        <li id=foldheader><a href='guestbook/guestbook.asp?mnid=12&WindowName=新品' target='main'>-新品</a></li>\r\n"},
      {"07", MenuLevel::kTop, &top,
       "        <li id=foldheader><a href='user/Admin_editor.asp?file=product.htm&filename=产品 'target='main'>产品</a></li>\r\n"},
      {"08", MenuLevel::kSecond, &sub,
       "        <li id=foldheader><a href='user/Admin_editor.asp?file=new.htm&filename=新品 'target='main'>新品</a></li>\r\n"},
      {"09", MenuLevel::kTop, &top,
       "        <li id=foldheader><a href='user/Admin_editor.asp?file=product.htm&filename=产品 'target='main'>产品</a></li>\r\n"},
      {"01", MenuLevel::kTop, &top, ""},
      {"10", MenuLevel::kSecond, &sub, ""},
      {"", MenuLevel::kTop, &top, ""},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch, so the trace tells which row failed; for the
    // empty code it reads " top".
    SCOPED_TRACE(std::string(c.code) + (c.level == MenuLevel::kTop ? " top" : " second"));
    EXPECT_EQ(FoldEntry(c.code, *c.item, c.level), c.expected);
  }
}

// The first argument is a list in which an id counts only with a comma after it, and the search
// may match inside a longer id.
TEST(MenuSelection, IsAPlainTextSearchForTheIdAndAComma) {
  // An empty list selects the id, instead of selecting nothing.
  EXPECT_TRUE(IsSelected("", "5"));
  EXPECT_TRUE(IsSelected("15,", "15"));
  EXPECT_TRUE(IsSelected("15,", "5"));   // "15," holds "5,"
  // The text searched for is "15,", which the shorter "5," cannot contain, so the partial match
  // works in one direction only.
  EXPECT_FALSE(IsSelected("5,", "15"));
  EXPECT_FALSE(IsSelected("3,7", "7"));  // the last id lacks its comma
  EXPECT_TRUE(IsSelected("3,7,", "7"));
}

}  // namespace
}  // namespace velmora::generator
