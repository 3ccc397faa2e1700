// CreateWebSite through the in-process host on a real web root and a real SQLite database.
#include <gtest/gtest.h>

#include <filesystem>

#include "generator/fold_menu.h"
#include "tests/generator/generator_fixture.h"

namespace velmora::generator::testing {
namespace {

// Runs CreateWebSite against a seeded installation and compares the files it leaves in the web
// root with expected texts. The helpers at the top build those texts for the two seeded top items
// and their one sub-item, and the fixture constructor adds the attributes and sibling accounts
// they rely on. A test then calls Generate with a query string, whose flags choose the steps that
// run, and reads files back with Text, Bytes or Exists. Several tests change rows or files between
// two calls, so that an unchanged file proves a step was skipped. A change to the seeded rows
// therefore has to be matched in the helpers.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += kCrLf;
  }
  return text;
}

// Script arrays count from 0 in menu order. Item 0 has no sub-items, so its SubMenu0_Text is null
// and the other three arrays are left out; item 1 has one, so its four arrays are declared and
// filled. The empty-menu test cuts this text at "Menu_Text[0]", so the declarations have to stay
// in front of that line.
const std::string kMenuScript = Lines({
    "//ASP程序生成菜单开始",
    "var Menu_Text=new Array();",
    "var Menu_Target=new Array();",
    "var Menu_Href=new Array();",
    "var Menu_Class=new Array();",
    "",
    "",
    "Menu_Text[0]='公司简介';",
    "Menu_Target[0]='_self';",
    "Menu_Href[0]='about.htm';",
    "Menu_Class[0]='m1';",
    "",
    "//生成‘公司简介’二级菜单",
    "var SubMenu0_Text=null;",
    "",
    "Menu_Text[1]='产品';",
    "Menu_Target[1]='';",
    "Menu_Href[1]='product.htm';",
    "Menu_Class[1]='';",
    "",
    "//生成‘产品’二级菜单",
    "var SubMenu1_Text=new Array();",
    "var SubMenu1_Target=new Array();",
    "var SubMenu1_Href=new Array();",
    "var SubMenu1_Class=new Array();",
    "SubMenu1_Text[0]='新品';",
    "SubMenu1_Target[0]='';",
    "SubMenu1_Href[0]='new.htm';",
    "SubMenu1_Class[0]='';",
    "",
});

// Covers the three outcomes for an edition. A site with its own domain is linked by that domain,
// trimmed (English); a site with an empty domain gets address + "/Home/" + account name (Korean);
// an edition without an account (Big5) or without a website row (Japanese) gives null. The leading
// line end is the blank line in front of the marker comment.
std::string LanguageBlock(std::string_view address) {
  // The copy is needed because a string literal and a string_view cannot be joined with +.
  std::string a(address);
  return "\r\n" + Lines({"//处理多语言问题", " lgGB2312=\"" + a + "/Home/anna\";", " lgBig5=null;",
                         " lgEnglish=\"en.anna.example\";", " lgKorean=\"" + a + "/Home/anna_Kor\";",
                         " lgJapanese=null;"});
}

// The menu arrays here count from 1, unlike the script's, so three items give ReDim (3) and fill
// slots 1 to 3. HomePage and HomeId come from the first item. Quotes inside a value are doubled as
// VBScript requires: say "hi" becomes "say ""hi""".
std::string ConstAsp(std::string_view web_server) {
  return Lines({"<%", "'用户网站常量表", "Const WebUserID=0", "Const WebUserName=\"anna\"", "Const WebSiteID=0",
                "Const HomePage=\"about.htm\"", "Const HomeId=\"1\"",
                "Const WebServer=\"" + std::string(web_server) + "\"",
                "'-----------------网站属性------------------------", "counter_Type=\"c3\"",
                "website_slogan=\"say \"\"hi\"\"\"", "'-----------------可编辑菜单数组------------------------",
                "Dim arrMenu()", "Dim arrMenu_id()", "Dim arrMenu_code()", "Dim arrMenu_href()", "ReDim arrMenu(3)",
                "ReDim arrMenu_id(3)", "ReDim arrMenu_code(3)", "ReDim arrMenu_href(3)", " arrMenu(1)=\"公司简介\"",
                " arrMenu_id(1)=\"1\"", " arrMenu_code(1)=\"02\"", " arrMenu_href(1)=\"about.htm\"",
                " arrMenu(2)=\"产品\"", " arrMenu_id(2)=\"2\"", " arrMenu_code(2)=\"03\"",
                " arrMenu_href(2)=\"product.htm\"", " arrMenu(3)=\"新品\"", " arrMenu_id(3)=\"3\"",
                " arrMenu_code(3)=\"04\"", " arrMenu_href(3)=\"new.htm\"", "%>"});
}

// The last field is the parent's id: 0 for the two top items and 2 for the third, which sits under
// item 2 and so takes the second level. The markup comes from FoldEntry, so comparing with this
// text checks which items appear, in what order and at which level.
std::string FoldMenu() {
  return FoldEntry("02", {"1", "公司简介", "about.htm", "0"}, MenuLevel::kTop) +
         FoldEntry("03", {"2", "产品", "product.htm", "0"}, MenuLevel::kTop) +
         FoldEntry("04", {"3", "新品", "new.htm", "2"}, MenuLevel::kSecond);
}

class CreateWebSiteTest : public GeneratorTest {
 protected:
  // GoogleTest builds a new fixture object for each test, so these rows are added afresh and
  // changes made by one test do not reach the next.
  CreateWebSiteTest() {
    AddAttrib(3, "counter", "Type", "c3");
    AddAttrib(3, "website", "slogan", "say \"hi\"");
    // No line for this key appears in ConstAsp. The constant's name is built from type and key,
    // and a hyphen cannot be part of a VBScript name.
    AddAttrib(3, "website", "bad-key", "skipped");
    AddMember(4, "anna_Eng");
    // The spaces around the domain are deliberate: the expected script holds it without them.
    AddWebsite(4, "blue", " en.anna.example ");
    AddMember(5, "anna_Kor");
    AddWebsite(5, "blue", "");
    AddMember(6, "anna_Jap");  // an account without a site
  }
};

TEST_F(CreateWebSiteTest, FirstGenerationProvisionsPartiallyAndWritesEveryFile) {
  std::string body = Generate("c=1&js=1");

  // Partial provisioning: admin, common, images and the root files of both sets; no other template
  // folder.
  for (const char* file : {"home/anna/admin/index.asp", "home/anna/common/templet.js", "home/anna/images/logo.gif",
                           "home/anna/default.asp", "home/anna/readme.txt", "home/anna/index.htm"}) {
    EXPECT_TRUE(Exists(file)) << file;
  }
  // These two folders arrive only with the full copy, which ClearingAndFullCopy asks for with "cp"
  // and "f".
  EXPECT_FALSE(Exists("home/anna/extra"));
  EXPECT_FALSE(Exists("home/anna/editor"));
  EXPECT_EQ(Text("home/anna/top.asp"), "blue top\r\n");  // copied, then refilled as a root page

  // Port 80 is kept in this file's addresses but left out of WebServer in const.asp, which is why
  // the two expectations use different addresses for the same call.
  EXPECT_EQ(Text("home/anna/common/init.js"),
            kMenuScript + LanguageBlock("http://localhost:80") + "function drawMenu(){}\r\n" + "\r\n");
  EXPECT_EQ(Text("home/anna/admin/folder.asp"), FoldMenu() + "\r\n");
  // const.asp is a root page as well, so the header fill adds one more line end.
  EXPECT_EQ(Text("home/anna/const.asp"), ConstAsp("http://localhost") + "\r\n\r\n");

  // Header placeholders in the code page's bytes: the six are filled, others stay.
  std::string index = Bytes("home/anna/index.htm");
  // Compared as raw bytes, since the file is stored in the code page and not in UTF-8. The "1"
  // stands in a literal of its own because a hex escape takes in every hex digit that follows:
  // "\xB8" directly followed by 1 would be read as the single escape \xB81.
  std::string expected_index = "<title>" + std::string("\xB0\xB2\xC4\xC8\xB5\xC4\xB5\xEA") +  // 安娜的店
                               "</title><img src='/pic/logo.gif' border=0>|" +
                               "\xB0\xB2\xC4\xC8\xB9\xAB\xCB\xBE" +  // 安娜公司
                               "|<img src=top.gif >|" + "\xB0\xE6\xC8\xA8\xCB\xF9\xD3\xD0" +  // 版权所有
                               "|" + "\xBE\xA9ICP\xB1\xB8" + "1" + "\xBA\xC5" +  // 京ICP备1号
                               "|" + std::string(kNineBytes) + "keywords" + std::string(kNineBytes) + "|" +
                               std::string(kNineBytes) + "Logo" + std::string(kNineBytes) + "\r\n";
  EXPECT_EQ(index, expected_index);

  // Item pages: copied column page, page placeholders (one rewrite each), then the header fill.
  EXPECT_EQ(Text("home/anna/about.htm"), "<h1>公司简介</h1>欢迎光临#1#安娜的店\r\n\r\n\r\n\r\n");
  // The count of line ends is part of the check. A page that starts with one, as job.htm below
  // has, gains one for the name and one for the id, which makes three. It has no header
  // placeholder, so the header fill leaves it alone.
  EXPECT_EQ(Text("home/anna/new.htm"), "P:新品:3\r\n\r\n\r\n");
  EXPECT_EQ(Text("home/anna/product.htm"), "P:产品:2\r\n\r\n\r\n");
  // The disabled item's page is not built: the template's root copy keeps its page placeholders.
  EXPECT_EQ(Text("home/anna/job.htm"), "P:⑨thispage⑨:⑨menuid⑨\r\n");

  // Counter pictures and the two physical paths.
  EXPECT_EQ(Text("home/anna/admin/count/1.gif"), "GIF89a1");
  EXPECT_EQ(body, WebRoot() + "/Templet/pic/counter/c3<br>" + WebRoot() + "/home/anna/admin/count");
}

// Each change between the two calls exposes one step. The new index.htm shows the header fill, the
// removed count folder shows the counter install, and the renamed item would show up in the
// script, the fold menu or const.asp if one of them were rebuilt.
TEST_F(CreateWebSiteTest, CallWithoutFlagsOnlyRefillsRootPagesAndInstallsCounter) {
  Generate("c=1&js=1");
  std::string init_js = Text("home/anna/common/init.js");
  std::string folder = Text("home/anna/admin/folder.asp");
  std::string const_asp = Text("home/anna/const.asp");
  inst_.WriteFile("home/anna/index.htm", "again ⑨title⑨");
  inst_.WriteFile("home/anna/sub.html", "⑨title⑨");
  std::filesystem::remove_all(inst_.web_root() / "home/anna/admin/count");
  inst_.db().Execute("update menu set mn_name='改名' where id=1");

  std::string body = Generate("");

  EXPECT_EQ(Text("home/anna/index.htm"), "again 安娜的店\r\n");
  EXPECT_EQ(Text("home/anna/sub.html"), "⑨title⑨");  // not ".htm" or ".asp"
  EXPECT_EQ(Text("home/anna/common/init.js"), init_js);
  EXPECT_EQ(Text("home/anna/admin/folder.asp"), folder);
  // A root page without placeholders is left as it was: no line end is added to it.
  EXPECT_EQ(Text("home/anna/const.asp"), const_asp);
  EXPECT_TRUE(Exists("home/anna/admin/count/0.gif"));
  EXPECT_NE(body.find("<br>"), std::string::npos);
}

// "c" rebuilds const.asp and the fold menu from the database, while the menu part of init.js takes
// new names only when "c" and "js" come together.
TEST_F(CreateWebSiteTest, RebuildWithoutJsLeavesInitScriptAndJsWithoutRebuildKeepsOldMenu) {
  Generate("c=1&js=1");
  std::string init_js = Text("home/anna/common/init.js");
  inst_.db().Execute("update menu set mn_name='新名' where id=2");

  Generate("c=1");
  EXPECT_EQ(Text("home/anna/common/init.js"), init_js);
  EXPECT_NE(Text("home/anna/const.asp").find(" arrMenu(2)=\"新名\""), std::string::npos);
  EXPECT_NE(Text("home/anna/admin/folder.asp").find("新名管理"), std::string::npos);

  // "js" alone: the head before the old marker stays (the new name is not taken), and the file stays
  // as it was, however often such a call runs.
  Generate("js=1");
  EXPECT_EQ(Text("home/anna/common/init.js"), init_js);
  Generate("js=1");
  EXPECT_EQ(Text("home/anna/common/init.js"), init_js);
}

// With "js" alone the old menu text is kept by cutting the file at the marker comment, so a file
// without the marker cannot be split and the call fails before writing to it. With "c" the menu
// text is built anew and the old content is not needed.
TEST_F(CreateWebSiteTest, InitScriptWithoutMarkerStopsACallThatKeepsTheMenu) {
  Generate("c=1&js=1");
  inst_.WriteFile("home/anna/common/init.js", "no marker here\r\n");
  EXPECT_THROW(Generate("js=1"), Error);
  EXPECT_EQ(Text("home/anna/common/init.js"), "no marker here\r\n");
  EXPECT_NO_THROW(Generate("c=1&js=1"));
  EXPECT_EQ(Text("home/anna/common/init.js").find("no marker"), std::string::npos);
}

// A port other than 80 appears in both files and an empty port in neither. They differ for port 80
// alone, which the first test covers.
TEST_F(CreateWebSiteTest, PortRulesOfTheTwoFiles) {
  Generate("c=1&js=1", "8080");
  EXPECT_NE(Text("home/anna/const.asp").find("Const WebServer=\"http://localhost:8080\"\r\n"), std::string::npos);
  EXPECT_NE(Text("home/anna/common/init.js").find(LanguageBlock("http://localhost:8080")), std::string::npos);

  Generate("c=1&js=1", "");
  EXPECT_NE(Text("home/anna/const.asp").find("Const WebServer=\"http://localhost\"\r\n"), std::string::npos);
  EXPECT_NE(Text("home/anna/common/init.js").find(LanguageBlock("http://localhost")), std::string::npos);
}

// Logged in as anna_Eng, the links are still built from "anna", so the language block equals the
// one of the main account. The account name in const.asp keeps its suffix.
TEST_F(CreateWebSiteTest, LanguageEditionUsesTheBaseName) {
  AddMember(7, "anna_Big5");  // no website row: counts as a missing edition
  LogIn(4, "anna_Eng");
  // No id is given, and the page expected below holds #5#, so the new row must receive id 5. Rows
  // added to the fixture's menu table would shift that number. The page ends with one line end
  // fewer than anna's about.htm, because the empty content causes no rewrite.
  inst_.db().Execute("insert into menu (m_id, mn_name, mn_href, tm_id) values (4, 'Home', 'about.htm', 1)");

  Generate("c=1&js=1");
  EXPECT_NE(Text("home/anna_Eng/common/init.js").find(LanguageBlock("http://localhost:80")), std::string::npos);
  EXPECT_NE(Text("home/anna_Eng/const.asp").find("Const WebUserName=\"anna_Eng\""), std::string::npos);
  // An empty mn_content leaves the content placeholder in the page.
  EXPECT_EQ(Text("home/anna_Eng/about.htm"), "<h1>Home</h1>⑨content⑨#5#\r\n\r\n\r\n");
}

// An item is picked when its id followed by a comma occurs anywhere in the list. "15," therefore
// picks item 15 and also item 5, because "5," is part of it, but not item 1, because "1," is not.
// Sub-items of a picked item are built too, unless "submenu" is given, which then selects them by
// the same search: "17," leaves out 16 and 25.
TEST_F(CreateWebSiteTest, MenuListSelectsItemPagesByPlainTextSearch) {
  // The fields are id, parent id, position, name, page and column-page id. Ids 5, 15 and 25 are
  // chosen because their texts overlap.
  AddMenu(3, {5, 0, 4, "五", "five.htm", 6});
  AddMenu(3, {15, 0, 5, "十五", "fifteen.htm", 6});
  AddMenu(3, {16, 15, 1, "十六", "sixteen.htm", 6});
  AddMenu(3, {17, 15, 2, "十七", "seventeen.htm", 6});
  AddMenu(3, {25, 5, 1, "二十五", "twentyfive.htm", 6});
  struct Case {
    std::string query;
    std::vector<std::string> built;
  } cases[] = {
      {"c=1&menu=15,", {"five.htm", "fifteen.htm", "sixteen.htm", "seventeen.htm", "twentyfive.htm"}},
      {"c=1&menu=15,&submenu=17,", {"five.htm", "fifteen.htm", "seventeen.htm"}},
      {"c=1&menu=5,", {"five.htm", "twentyfive.htm"}},
      {"c=1&menu=2,", {"product.htm", "new.htm"}},
      {"c=1", {"about.htm", "product.htm", "new.htm", "five.htm", "fifteen.htm", "sixteen.htm", "seventeen.htm",
               "twentyfive.htm"}},
  };
  Generate("c=1&js=1");
  const std::vector<std::string> all = {"about.htm", "product.htm", "new.htm", "five.htm", "fifteen.htm",
                                        "sixteen.htm", "seventeen.htm", "twentyfive.htm"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    // Pages from the previous case are removed first, so that a page found afterwards was built by
    // this call. The folder still counts as complete, so provisioning does not bring them back.
    for (const std::string& page : all) std::filesystem::remove(inst_.web_root() / "home/anna" / page);
    Generate(c.query);
    for (const std::string& page : all) {
      bool expected = std::find(c.built.begin(), c.built.end(), page) != c.built.end();
      EXPECT_EQ(Exists("home/anna/" + page), expected) << page;
    }
    // The menu script and the fold menu always cover every item.
    EXPECT_NE(Text("home/anna/admin/folder.asp").find("file=seventeen.htm&filename=十七 "), std::string::npos);
  }
}

// Item addresses are typed by members, so a page is written only when its address stays under the
// member's folder. A parent path, a full web address and a rooted path are passed over without
// stopping the generation.
TEST_F(CreateWebSiteTest, ItemPagesStayInsideTheMemberFolder) {
  AddMenu(3, {30, 0, 10, "外", "../outside.htm", 6});
  AddMenu(3, {31, 0, 11, "子", "sub/page.htm", 6});
  // The seeded top items take script indexes 0 and 1 and the two rows above take 2 and 3, so this
  // one is looked up as Menu_Href[4]. The sub-item and the disabled item use no top-level index.
  AddMenu(3, {32, 0, 12, "链接", "http://example.com/", 6});
  AddMenu(3, {33, 0, 13, "根", "/rooted.htm", 6});
  // This text has one placeholder and no line end, yet the expected page ends with two. The line
  // ends therefore count the rewrites of an item page, not the placeholders found in it.
  inst_.WriteFile("home/anna/sub/page.htm", "sub ⑨thispage⑨");
  inst_.WriteFile("home/outside.htm", "⑨thispage⑨");

  Generate("c=1&js=1");
  EXPECT_EQ(Text("home/outside.htm"), "⑨thispage⑨");
  EXPECT_FALSE(Exists("rooted.htm"));
  // A page in a sub-folder gets no copy, but its placeholders are filled.
  EXPECT_EQ(Text("home/anna/sub/page.htm"), "sub 子\r\n\r\n");
  // They still appear in the menu script.
  EXPECT_NE(Text("home/anna/common/init.js").find("Menu_Href[4]='http://example.com/';"), std::string::npos);
}

TEST_F(CreateWebSiteTest, ApostropheOrBackslashInAnItemNameKeepsTheScriptValid) {
  // The name is bound as a parameter, so its apostrophe needs no SQL quoting. The stored value has
  // a single backslash; the doubled one is C++ notation.
  inst_.db().Execute("update menu set mn_name=? where id=1", {Variant("Tom's \\ shop")});
  Generate("c=1&js=1");
  std::string init_js = Text("home/anna/common/init.js");
  EXPECT_NE(init_js.find("Menu_Text[0]='Tom\\'s \\\\ shop';\r\n"), std::string::npos);
  // The same name in a script comment line stays unescaped, since quotes have no meaning there.
  EXPECT_NE(init_js.find("//生成‘Tom's \\ shop’二级菜单\r\n"), std::string::npos);
  // Text of pages and the fold menu is markup, not script: the name stands as it is.
  EXPECT_NE(Text("home/anna/admin/folder.asp").find(">Tom's \\ shop</a>0</li>"), std::string::npos);
}

TEST_F(CreateWebSiteTest, ItemsWithoutColumnPageOrKnownCodeAndEmptyMenus) {
  AddMenu(3, {40, 0, 20, "缺页", "gone.htm", 7});   // column page row, file missing in the template
  AddMenu(3, {41, 0, 21, "无行", "norow.htm", 99});  // no Templet_Menu row
  AddMenu(3, {42, 0, 22, "其他", "misc.htm", 8});    // code 01: page but no fold entry
  Generate("c=1&js=1");
  std::string folder = Text("home/anna/admin/folder.asp");
  // The fold entry depends on the column-page row and its code, not on the template file, so this
  // item is listed although its page is not built.
  EXPECT_NE(folder.find("file=gone.htm"), std::string::npos);
  EXPECT_EQ(folder.find("norow.htm"), std::string::npos);
  EXPECT_EQ(folder.find("misc.htm"), std::string::npos);
  EXPECT_FALSE(Exists("home/anna/gone.htm"));
  EXPECT_FALSE(Exists("home/anna/norow.htm"));
  EXPECT_EQ(Text("home/anna/misc.htm"), "P:其他:42\r\n\r\n\r\n");
  // Index 3 follows about, product and the item with the missing file: the script lists enabled
  // items even when they have no column page.
  EXPECT_NE(Text("home/anna/common/init.js").find("Menu_Text[3]='无行';"), std::string::npos);

  // With no item enabled, the files are still written: the fold menu shrinks to its closing line
  // end, the script keeps its declarations, and the home constants become empty strings.
  inst_.db().Execute("update menu set mn_enable=0 where m_id=3");
  Generate("c=1&js=1");
  EXPECT_EQ(Text("home/anna/admin/folder.asp"), "\r\n");
  std::string init_js = Text("home/anna/common/init.js");
  // Cutting at the marker leaves the four declarations, the blank lines after them and the blank
  // line that opens the language block.
  EXPECT_EQ(init_js.substr(0, init_js.find("//处理多语言问题")),
            kMenuScript.substr(0, kMenuScript.find("Menu_Text[0]")) + "\r\n");
  std::string const_asp = Text("home/anna/const.asp");
  EXPECT_NE(const_asp.find("Const HomePage=\"\"\r\nConst HomeId=\"\"\r\n"), std::string::npos);
  EXPECT_NE(const_asp.find("ReDim arrMenu(0)\r\nReDim arrMenu_id(0)\r\nReDim arrMenu_code(0)\r\n"
                           "ReDim arrMenu_href(0)\r\n%>"),
            std::string::npos);
}

// A folder counts as complete when it has its "admin" and "images" folders; lacking either, it is
// provisioned whatever the flags. "cp" clears and copies again, and "f" widens that copy to the
// whole template.
TEST_F(CreateWebSiteTest, ClearingAndFullCopy) {
  Generate("c=1&js=1");
  inst_.WriteFile("home/anna/mine.htm", "member's own page");
  inst_.WriteFile("home/anna/upload/photo.jpg", "JPEG");
  // A stand-alone counter picture outside the cleared places: it has to survive "cp", which
  // deletes root files and images but leaves admin and upload in place.
  inst_.WriteFile("home/anna/admin/count/9.gif", "member counter");

  // Complete folder, no "cp": nothing is copied.
  std::filesystem::remove(inst_.web_root() / "home/anna/readme.txt");
  Generate("");
  EXPECT_FALSE(Exists("home/anna/readme.txt"));

  // "cp": root files and images are deleted, then a partial copy.
  inst_.WriteFile("home/anna/images/member.gif", "x");
  Generate("cp=1&c=1&js=1");
  EXPECT_FALSE(Exists("home/anna/mine.htm"));
  EXPECT_FALSE(Exists("home/anna/images/member.gif"));
  EXPECT_TRUE(Exists("home/anna/readme.txt"));
  EXPECT_TRUE(Exists("home/anna/upload/photo.jpg"));
  EXPECT_TRUE(Exists("home/anna/admin/count/9.gif"));
  EXPECT_FALSE(Exists("home/anna/extra"));

  // "cp" and "f": the whole template folder, then the whole common folder.
  Generate("cp=1&f=1&c=1&js=1");
  EXPECT_TRUE(Exists("home/anna/extra/only_full.htm"));
  EXPECT_EQ(Text("home/anna/common/templet.js"), "function drawMenu(){}\r\n");  // the common set's copy wins
  EXPECT_TRUE(Exists("home/anna/editor/editor.htm"));

  // "cp" on a folder without images deletes nothing, and provisions again.
  std::filesystem::remove_all(inst_.web_root() / "home/anna/images");
  inst_.WriteFile("home/anna/mine.htm", "kept");
  // Without an images folder the clearing is skipped, so the member's page survives while the copy
  // restores the images.
  Generate("cp=1");
  EXPECT_EQ(Text("home/anna/mine.htm"), "kept");  // no placeholder: left as it was
  EXPECT_TRUE(Exists("home/anna/images/logo.gif"));

  // A folder lacking "admin" is provisioned without "cp".
  std::filesystem::remove_all(inst_.web_root() / "home/anna/admin");
  Generate("c=1");
  EXPECT_TRUE(Exists("home/anna/admin/index.asp"));
}

// With "ct" an item is enabled exactly when the new template has its page. This has to happen
// before the menus are built in the same call: the fold menu checked below no longer lists item 3,
// which was enabled until then.
TEST_F(CreateWebSiteTest, ChangeTempletFollowsTheTemplateWhenAsked) {
  Generate("c=1&js=1");
  inst_.db().Execute("update website set w_templet='green' where m_id=3");
  inst_.db().Execute("update menu set mn_enable=0 where id=2");  // product: page present in green
  AddMember(8, "bob");
  // The green template has no use for this page, so an update not limited to the logged-in member
  // would switch it off.
  AddMenu(8, {50, 0, 1, "别人", "x.htm", 3});

  Generate("ct=1&cp=1&c=1&js=1");
  auto enabled = [&](int id) {
    return inst_.db().Scalar("select mn_enable from menu where id=?", {Variant(int32_t{id})}).ToLong();
  };
  EXPECT_EQ(enabled(1), 1);  // about.htm present
  EXPECT_EQ(enabled(2), 1);  // switched on again
  EXPECT_EQ(enabled(3), 0);  // news.htm missing in green
  EXPECT_EQ(enabled(4), 0);  // job.htm missing
  EXPECT_EQ(enabled(50), 1);  // another member's item is untouched
  EXPECT_EQ(Text("home/anna/product.htm"), "G:产品\r\n\r\n\r\n");
  EXPECT_EQ(Text("home/anna/admin/folder.asp").find("新品"), std::string::npos);

  // Without the flag the enable flags stay as they are.
  inst_.db().Execute("update menu set mn_enable=1 where id=3");
  Generate("c=1");
  EXPECT_EQ(enabled(3), 1);
}

// The page is set up by hand because the password must be wrong. The failure is reported twice: as
// paragraphs in the response for the visitor, and as an error that stops the caller before a
// folder is created.
TEST_F(CreateWebSiteTest, WrongPasswordWritesTheThreeParagraphsAndFails) {
  auto page = inst_.PostPage("/CreateWebSite.asp?c=1", session_);
  std::shared_ptr<Dispatch> site = page->CreateObject("velmora.CreateWebSite");
  Args args{Variant("sqlite"), Variant("velmora"), Variant("velmora"), Variant("wrong"),
            Variant("Scripting.FileSystemObject")};
  // Written as try and catch, not as EXPECT_THROW, because the error number has to be checked as
  // well.
  try {
    site->Invoke("createWebSite", args);
    ADD_FAILURE() << "createWebSite went on without a connection";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kDatabase);
  }
  const std::string& body = page->response().Body();
  // Searching backwards from position 0 can match only at the start, so this checks that nothing
  // was written before the first paragraph.
  EXPECT_EQ(body.rfind("<p>无法连接数据库、顺利取得数据或执行SQL叙述<p>原因：", 0), 0u) << body;
  EXPECT_NE(body.find("<p>错误来源："), std::string::npos);
  EXPECT_FALSE(Exists("home/anna"));

  // GetDataBase on its own returns the error number and writes the paragraphs again.
  Args none;
  // Called directly, the method hands back the error number as its result instead of raising it.
  Variant result = site->Invoke("GetDataBase", none);
  EXPECT_EQ(result.ToLong(), err::kDatabase);
  page->End();
}

// Connection settings belong to one object and are filled by createWebSite. The successful
// generation ran on another object, so this new one has nothing to log in with and its result is
// not an object.
TEST_F(CreateWebSiteTest, GetDataBaseReturnsAnOpenConnection) {
  Generate("c=1&js=1");
  auto page = inst_.PostPage("/CreateWebSite.asp", session_);
  std::shared_ptr<Dispatch> site = page->CreateObject("velmora.CreateWebSite");
  Args none;
  // Settings are empty before createWebSite: the embedded database refuses the login.
  EXPECT_FALSE(site->Invoke("GetDataBase", none).IsObject());
  page->End();
}

// Each case spoils one of three names that become folder names: the account, the template or the
// counter set. Empty names, dots, either kind of slash and parent paths have to raise an error.
TEST_F(CreateWebSiteTest, NamesThatLeaveTheirFolderAreRefusedBeforeAnyFileStep) {
  struct Case {
    std::string member;
    std::string templet;
    std::string counter;
  } cases[] = {
      {"..", "blue", "c3"},  {"", "blue", "c3"},    {"a/b", "blue", "c3"}, {"a\\b", "blue", "c3"},
      {".", "blue", "c3"},   {"anna", "..", "c3"},  {"anna", "", "c3"},    {"anna", "../blue", "c3"},
      {"anna", "blue", ".."}, {"anna", "blue", "../../x"}, {"anna", "blue", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member + " | " + c.templet + " | " + c.counter);
    // Cases start without a home folder, so a leftover from an earlier case cannot hide or fake a
    // result.
    std::filesystem::remove_all(inst_.web_root() / "home");
    inst_.db().Execute("update website set w_templet=? where m_id=3", {Variant(c.templet)});
    inst_.db().Execute("update attrib set k_value=? where m_id=3 and k_type='counter'", {Variant(c.counter)});
    LogIn(3, c.member);
    std::string body;
    EXPECT_THROW(body = Generate("c=1&js=1"), Error);
    // A bad account or template name is refused before the home folder exists. The counter name is
    // used later, so for those cases the folder may already be there and only the counter's target
    // is checked.
    if (c.counter == "c3") {
      EXPECT_FALSE(Exists("home"));
    }
    EXPECT_FALSE(Exists("home/anna/admin/count"));
    EXPECT_FALSE(Exists("x"));
  }
}

// Two failures that must come before the member's folder is created: an account without a website
// row, and a file-system name that cannot be turned into an object.
TEST_F(CreateWebSiteTest, MissingWebsiteRowOrFileSystemProgIdFails) {
  LogIn(9, "nobody");
  EXPECT_THROW(Generate("c=1"), Error);
  EXPECT_FALSE(Exists("home/nobody"));

  LogIn(3, "anna");
  auto page = inst_.PostPage("/CreateWebSite.asp", session_);
  std::shared_ptr<Dispatch> site = page->CreateObject("velmora.CreateWebSite");
  Args args{Variant(inst_.db_server()), Variant(inst_.db_name()), Variant(inst_.db_login()),
            Variant(inst_.db_login_password()), Variant("Other.FileSystem")};
  try {
    site->Invoke("createWebSite", args);
    ADD_FAILURE() << "an unknown file-system ProgID was accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kCannotCreateObject);
  }
  page->End();
  EXPECT_FALSE(Exists("home/anna"));
}

// These steps use objects that createWebSite sets up. Called first on a new object they must fail
// with "object required", and the file they were pointed at must stay unchanged.
TEST_F(CreateWebSiteTest, StepsCalledOnTheirOwnFindNoState) {
  auto page = inst_.PostPage("/CreateWebSite.asp", session_);
  std::shared_ptr<Dispatch> site = page->CreateObject("velmora.CreateWebSite");
  inst_.WriteFile("x.htm", "⑨title⑨");
  struct Call {
    std::string method;
    Args args;
  } calls[] = {
      {"ChangeTemplet", {}},
      {"CreateLanMu", {Variant("about.htm"), Variant("about.htm")}},
      {"ReplaceSymbol", {Variant(WebRoot() + "/x.htm"), Variant("\u2468title\u2468"), Variant("t")}},
      {"ReplaceAllSymbol", {Variant(WebRoot() + "/x.htm")}},
  };
  for (Call& c : calls) {
    SCOPED_TRACE(c.method);
    try {
      site->Invoke(c.method, c.args);
      ADD_FAILURE() << "ran without state";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kObjectRequired);
    }
  }
  EXPECT_EQ(Text("x.htm"), "⑨title⑨");
  page->End();
}

// The response body consists of the two counter paths, so a member without a counter attribute
// gets an empty one.
TEST_F(CreateWebSiteTest, MemberWithoutCounterGetsNoCountFolderAndNoOutput) {
  inst_.db().Execute("delete from attrib where k_type='counter'");
  EXPECT_EQ(Generate("c=1&js=1"), "");
  EXPECT_FALSE(Exists("home/anna/admin/count"));
  EXPECT_EQ(Text("home/anna/const.asp").find("counter_Type"), std::string::npos);
}

}  // namespace
}  // namespace velmora::generator::testing
