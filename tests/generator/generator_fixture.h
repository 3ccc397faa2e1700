// A test installation with a small template, the two common sets and counter pictures, a member
// "anna" (id 3) with a website row and a menu, and helpers that run the generator components through
// the in-process host on real files and a real SQLite database.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include <filesystem>

#include "generator/generator_classes.h"
#include "platform/component/class_table.h"
#include "platform/error.h"
#include "platform/host/page.h"
#include "tests/support/test_installation.h"

namespace velmora::generator::testing {

// Sets up everything a generator test needs and runs createWebSite against it. The constructor
// registers the component classes, writes the template files, fills the database and logs member 3
// in, so a test can call Generate at once or first add rows with the Add helpers. The helpers
// share inst_, which holds the files and the database, and session_, which tells the generator
// whose site to build. Results are then read back from the web root through Exists, Bytes and
// Text.
inline constexpr std::string_view kCrLf = "\r\n";
// The placeholder character as it stands in files of the code page.
inline constexpr std::string_view kNineBytes = "\xA2\xE1";

// One row for AddMenu, filled by position in braces, so the order of the fields matters to the
// callers. The fields with defaults stand last and can be left out: {4, 0, 3, "招聘", "job.htm", 4,
// 0} sets enable to 0 and leaves the content, target and class empty.
struct MenuRow {
  int id;
  // 0 for a top-level item, otherwise the id of the item above it, as with item 3 under item 2.
  int parent;
  int index;
  std::string name;
  std::string href;
  // The id of a Templet_Menu row; the constructor inserts 1 to 8, so 2 stands for product.htm with
  // code 03.
  int tm_id;
  int enable = 1;
  std::string content = "";
  std::string target = "";
  std::string css_class = "";
};

class GeneratorTest : public ::testing::Test {
 protected:
  GeneratorTest();

  // Runs createWebSite on "/CreateWebSite.asp?<query>" for the session's member; returns the
  // response body written before the page end. Errors of createWebSite propagate.
  std::string Generate(std::string_view query, std::string_view port = "80",
                       std::string_view password = velmora::testing::TestInstallation::kDbPassword);

  void AddMember(int id, std::string_view name, int shuju = 1);
  void AddWebsite(int member_id, std::string_view templet, std::string_view domain = "");
  void AddMenu(int member_id, const MenuRow& row);
  void AddAttrib(int member_id, std::string_view type, std::string_view name, std::string_view value);
  void LogIn(int member_id, std::string_view name);

  bool Exists(std::string_view relative) const;
  std::string Bytes(std::string_view relative) { return inst_.ReadBytes(relative); }
  std::string Text(std::string_view relative) { return inst_.ReadFile(relative); }
  std::string WebRoot() const { return inst_.web_root().string(); }

  // Declared before session_, so it is destroyed after the fixture has let go of its session.
  velmora::testing::TestInstallation inst_;
  // Each Generate call uses this same session until LogIn replaces it.
  std::shared_ptr<Session> session_;
};

// GoogleTest builds a new fixture object for each test, so this whole setup runs again each time
// and rows added by one test do not come from another's object.
inline GeneratorTest::GeneratorTest() {
  // Has to come before the first Generate, which creates velmora.CreateWebSite by name.
  inst_.registry().AddLibrary("velmora", [](ClassTable* table) { RegisterGeneratorClasses(*table); });

  // Template "blue": a root page with every header placeholder, column pages, top.asp, images, and
  // a sub-folder that only a full copy brings.
  inst_.WriteFile("Templet/blue/index.htm",
                  "<title>⑨title⑨</title>⑨logo⑨|⑨company⑨|⑨banner⑨|⑨footnote⑨|⑨ICP⑨|⑨keywords⑨|⑨Logo⑨");
  inst_.WriteFile("Templet/blue/about.htm", "<h1>⑨thispage⑨</h1>⑨content⑨#⑨menuid⑨#⑨title⑨");
  for (const char* page : {"product.htm", "news.htm", "job.htm", "guestbook.htm", "free.htm", "other.htm"}) {
    // The "P:" prefix, against "G:" in the green template, shows in a generated page which
    // template it came from.
    inst_.WriteFile(std::string("Templet/blue/") + page, "P:⑨thispage⑨:⑨menuid⑨");
  }
  inst_.WriteFile("Templet/blue/top.asp", "blue top");
  inst_.WriteFile("Templet/blue/readme.txt", "blue readme");
  inst_.WriteFile("Templet/blue/images/logo.gif", "GIF89a");
  inst_.WriteFile("Templet/blue/extra/only_full.htm", "full");
  inst_.WriteFile("Templet/blue/common/templet.js", "// blue templet\r\n");

  // Template "green" lacks the news and job pages.
  inst_.WriteFile("Templet/green/index.htm", "green ⑨title⑨");
  for (const char* page : {"about.htm", "product.htm", "guestbook.htm", "free.htm", "other.htm"}) {
    inst_.WriteFile(std::string("Templet/green/") + page, "G:⑨thispage⑨");
  }
  inst_.WriteFile("Templet/green/images/g.gif", "GIF89a");

  // Each file with the set's name in its text lets a test tell which of the two sets was copied.
  for (const char* set : {"Templet_common", "Templet_common2"}) {
    std::string s(set);
    inst_.WriteFile(s + "/admin/folder.asp", "old fold of " + s);
    inst_.WriteFile(s + "/admin/index.asp", "admin of " + s);
    inst_.WriteFile(s + "/common/init.js", "old menu\r\n//处理多语言问题\r\n lgGB2312=null;\r\n");
    inst_.WriteFile(s + "/common/templet.js", "function drawMenu(){}\r\n");
    inst_.WriteFile(s + "/const.asp", "<%\r\n%>\r\n");
    inst_.WriteFile(s + "/default.asp", "<title>⑨title⑨</title> " + s);
    inst_.WriteFile(s + "/editor/editor.htm", "editor of " + s);
  }
  // The folder name c3 is the value that a test stores with AddAttrib as the counter's Type to
  // pick these pictures.
  inst_.WriteFile("Templet/pic/counter/c3/0.gif", "GIF89a0");
  inst_.WriteFile("Templet/pic/counter/c3/1.gif", "GIF89a1");

  Connection& db = inst_.db();
  // Each row is id, page and l_code, all as text. Row 7 names a page that this setup does not
  // write into the blue template, and row 8 carries code 01.
  const char* column_pages[][3] = {{"1", "about.htm", "02"},   {"2", "product.htm", "03"},
                                   {"3", "news.htm", "04"},    {"4", "job.htm", "05"},
                                   {"5", "guestbook.htm", "06"}, {"6", "free.htm", "07"},
                                   {"7", "missing.htm", "02"}, {"8", "other.htm", "01"}};
  for (auto& row : column_pages) {
    // The id goes through ToLong because the table above holds it as text. The rows are for blue
    // alone; green gets none here.
    db.Execute("insert into Templet_Menu (id, tm_templet, tm_href, l_code) values (?, 'blue', ?, ?)",
               {Variant(row[0]).ToLong(), Variant(row[1]), Variant(row[2])});
  }

  AddMember(3, "anna");
  AddWebsite(3, "blue");
  // An update changes only rows that exist, so AddWebsite has to run first. The logo keeps a space
  // on both sides on purpose of the data: reading it untrimmed would show in the markup.
  db.Execute(
      "update website set w_Logo=' /pic/logo.gif ', w_UserComText=1, w_CompanyText='安娜公司', w_Banner='top.gif', "
      "w_Title='安娜的店', w_FootNote='版权所有', w_ICP='京ICP备1号' where m_id=3");
  // Three top-level items, with item 3 below item 2; item 4 is the one with enable 0.
  AddMenu(3, {1, 0, 1, "公司简介", "about.htm", 1, 1, "欢迎光临", "_self", "m1"});
  AddMenu(3, {2, 0, 2, "产品", "product.htm", 2});
  AddMenu(3, {3, 2, 1, "新品", "new.htm", 3});
  AddMenu(3, {4, 0, 3, "招聘", "job.htm", 4, 0});
  LogIn(3, "anna");
}

// Replaces the session instead of changing it, so nothing stored under the earlier login carries
// over to later Generate calls.
inline void GeneratorTest::LogIn(int member_id, std::string_view name) {
  session_ = inst_.host().NewSession();
  // The id is narrowed to 16 bits, so a test's member ids have to stay at or below 32767 to keep
  // their value.
  session_->Set("UserID", Variant(static_cast<int16_t>(member_id)));
  session_->Set("UserName", Variant(name));
  session_->Set("UserCode", Variant(int16_t{1}));
}

// Posts the page with the current session, sets the port before the component runs, and invokes
// createWebSite by name. The body is read before End is called.
inline std::string GeneratorTest::Generate(std::string_view query, std::string_view port, std::string_view password) {
  auto page = inst_.PostPage("/CreateWebSite.asp?" + std::string(query), session_);
  page->request().SetServerVariable("SERVER_PORT", std::string(port));
  std::shared_ptr<Dispatch> site = page->CreateObject("velmora.CreateWebSite");
  // The database of conn.asp; the installation's own password stands for the database's.
  const bool right = password == velmora::testing::TestInstallation::kDbPassword;
  // The arguments are positional: server, database, login, password and the file system class
  // name. The default password is swapped for the installation's real one, while any other text is
  // passed on unchanged, which is how a test supplies a wrong password.
  Args args{Variant(inst_.db_server()), Variant(inst_.db_name()), Variant(inst_.db_login()),
            Variant(right ? std::string_view(inst_.db_login_password()) : password),
            Variant("Scripting.FileSystemObject")};
  site->Invoke("createWebSite", args);
  std::string body = page->response().Body();
  page->End();
  return body;
}

inline void GeneratorTest::AddMember(int id, std::string_view name, int shuju) {
  inst_.db().Execute("insert into member (id, m_name, shuju) values (?, ?, ?)",
                     {Variant(int32_t{id}), Variant(name), Variant(int32_t{shuju})});
}

inline void GeneratorTest::AddWebsite(int member_id, std::string_view templet, std::string_view domain) {
  inst_.db().Execute("insert into website (m_id, w_templet, w_domain) values (?, ?, ?)",
                     {Variant(int32_t{member_id}), Variant(templet), Variant(domain)});
}

// The values are bound by position and follow the SQL column list, not the field order of MenuRow:
// enable comes before the name and tm_id comes last. A new column needs its name, its question
// mark and its value at matching places.
inline void GeneratorTest::AddMenu(int member_id, const MenuRow& r) {
  inst_.db().Execute(
      "insert into menu (id, m_id, mn_parent, mn_index, mn_enable, mn_name, mn_href, mn_target, mn_class, "
      "mn_content, tm_id) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {Variant(int32_t{r.id}), Variant(int32_t{member_id}), Variant(int32_t{r.parent}), Variant(int32_t{r.index}),
       Variant(int32_t{r.enable}), Variant(r.name), Variant(r.href), Variant(r.target), Variant(r.css_class),
       Variant(r.content), Variant(int32_t{r.tm_id})});
}

inline void GeneratorTest::AddAttrib(int member_id, std::string_view type, std::string_view name, std::string_view value) {
  inst_.db().Execute("insert into attrib (m_id, k_type, k_name, k_value) values (?, ?, ?, ?)",
                     {Variant(int32_t{member_id}), Variant(type), Variant(name), Variant(value)});
}

// The path is taken from the web root, and a folder counts as existing just as a file does.
inline bool GeneratorTest::Exists(std::string_view relative) const {
  return std::filesystem::exists(inst_.web_root() / std::filesystem::path(std::string(relative)));
}

}  // namespace velmora::generator::testing
