/*
 * Drives the wap.adminmanage component through whole page requests and checks what it leaves in
 * the database, the site folder and the response. Most tests go through Call, which opens a page
 * on the shared session, invokes one method, ends the page and keeps the response in members that
 * the next Call overwrites. An empty result from Call means only that no Error was thrown: a
 * request may still have been ignored or refused by a redirect, so the tests look at the rows,
 * files or redirect as well. Tests that choose the token themselves, or need the page to build the
 * expected redirect, open the page directly. The site tests add template folders on top of the
 * same session.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/panel_id.h"
#include "tests/wap/wap_fixture.h"
#include "wap/admin/adminmanage.h"

namespace velmora::wap_test {
namespace {

class AdminManageTest : public WapSiteTest {
 protected:
  // The base set-up runs first, so nothing it does can overwrite these two session values. The
  // component takes the acting member from them: userid selects whose classes may change, and
  // username names the site folder.
  void SetUp() override {
    WapSiteTest::SetUp();
    session_->Set("userid", Variant(int16_t{kAnna}));
    session_->Set("username", Variant("anna"));
  }

  // Runs one control-panel page that creates adminmanage and calls the method; returns the error
  // that reached the page, or "" when none did.
  // The page posts its form with the session's request token, as the control panel's pages do.
  std::string Call(std::string_view method, std::string_view query = "", std::string_view form = "") {
    // The token is taken from the same session the page runs on, so a request made here passes the
    // token check and a test sees the method's own behaviour.
    auto page = inst_.BeginPage("/adminmanage_class.asp?" + std::string(query), session_,
                                velmora::testing::WithRequestToken(*session_, form));
    std::string error;
    // Only Error is turned into text; another exception type would leave Call and fail the test.
    // After a caught Error the page is still ended and its response still copied.
    try {
      auto component = page->CreateObject("wap.adminmanage");
      Args none;
      component->Invoke(method, none);
    } catch (const Error& e) {
      error = e.description();
    }
    page->End();
    body_ = page->response().Body();
    charset_ = page->response().CharSet();
    redirect_ = page->response().RedirectLocation();
    // This is the redirect a test expects, not the one that was sent. It is built with the page's
    // own URLEncode, so it can be compared directly with redirect_.
    invalid_id_redirect_ = "error.asp?msg=" + page->server().URLEncode(kInvalidIdMessage);
    return error.empty() ? "" : "error: " + error;
  }

  // Tests index the columns by position: 0 userid, 1 type, 2 classname, 3 sortid, 4 icon, 5
  // parentid, 6 mark. Ordering by id keeps row positions stable, and rows of all members are
  // included so that changes to someone else's class show up.
  std::vector<std::vector<Variant>> Classes() {
    return inst_.db()
        .Select("select userid, type, classname, sortid, icon, parentid, mark from wap_classes order by id")
        .rows;
  }

  std::string body_, charset_, redirect_, invalid_id_redirect_;
};

// Form fields url-encoded in the installation's code page (GB2312), as the control panel posts them.
std::string Form(std::string_view text) {
  // Only bytes from 0x80 up are escaped. ASCII passes through, so &, =, + and escapes already
  // written such as %3F keep their form meaning. For example, 新建 becomes %D0%C2%BD%A8, two bytes
  // for each character.
  std::string out;
  const std::string bytes = CodePage::FromName("GB2312").Encode(text);
  // The bytes must be unsigned: with a signed char the test against 0x80 would never hold, and the
  // encoded text would go out unescaped.
  for (unsigned char c : bytes) {
    if (c >= 0x80) {
      // Room for the percent sign, two hex digits and the terminating null.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The posted ++it's+ decodes to two spaces, it's and one space; trimming and removing the
// apostrophe leaves its. In mark, %3F and %3D decode to ? and =, which gives x?a=1.
TEST_F(AdminManageTest, CreateTrimsTheNameAndDropsApostrophes) {
  EXPECT_EQ(
      Call("AdminClass_DoAction", "",
           Form("submit=新建&classname=++it's+&type=1&sortid=4&txticon=/i/a.gif&ClassID=0&mark=x%3Fa%3D1")),
      "");
  EXPECT_EQ(body_, "");
  EXPECT_EQ(charset_, "GB2312");
  const auto rows = Classes();
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = rows[0];
  EXPECT_EQ(row[0].ToLong(), kAnna);
  EXPECT_EQ(row[1].ToLong(), 1);
  EXPECT_EQ(row[2].ToText(), "its");
  EXPECT_EQ(row[3].ToLong(), 4);
  EXPECT_EQ(row[4].ToText(), "/i/a.gif");
  EXPECT_EQ(row[5].ToLong(), 0);
  EXPECT_EQ(row[6].ToText(), "x?a=1");
}

// Each case comes close to a create, edit or delete but must be ignored without an error. The name
// +''+ is not blank as posted; it becomes empty only once spaces and apostrophes are gone.
TEST_F(AdminManageTest, OnlyTheExactTriggersAct) {
  const int64_t id = AddClass(kAnna, 0, 1, "Keep");
  struct Case {
    const char* name;
    std::string query;
    std::string form;
  } cases[] = {
      {"other caption", "", Form("submit=提交&classname=New&type=1")},
      {"name empty after cleaning", "", Form("submit=新建&classname=+''+&type=1")},
      {"edit to an empty name", "id=" + std::to_string(id), Form("submit=保存&edtclassname=+++&edtsortid=1")},
      {"DEL in capitals", "act=DEL&id=" + std::to_string(id), ""},
      {"delete of an unknown class", "act=del&id=999", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Call("AdminClass_DoAction", c.query, c.form), "");
    // An assertion that stops the test, because the next line reads row 0 and needs it to exist.
    ASSERT_EQ(Classes().size(), 1u);
    EXPECT_EQ(Classes()[0][2].ToText(), "Keep");
  }
}

// A missing field and an empty one are different inputs: without type the class is stored with
// type 0, while type= ends in an error and stores no row.
TEST_F(AdminManageTest, AbsentTypeIsZeroButBlankTypeStoresNothing) {
  EXPECT_EQ(Call("AdminClass_DoAction", "", Form("submit=新建&classname=A&sortid=1")), "");
  ASSERT_EQ(Classes().size(), 1u);
  EXPECT_EQ(Classes()[0][1].ToLong(), 0);
  EXPECT_EQ(Classes()[0][5].ToLong(), 0) << "absent ClassID is the top level";

  EXPECT_NE(Call("AdminClass_DoAction", "", Form("submit=新建&classname=B&type=&sortid=1")), "");
  // 70000 is above 32767, the largest 16-bit value; as a sortid it raises an error instead of
  // being cut down to fit.
  EXPECT_NE(Call("AdminClass_DoAction", "", Form("submit=新建&classname=B&type=1&sortid=70000")), "");
  EXPECT_EQ(Classes().size(), 1u);
}

// Editing member 4's class also returns no error, so only the unchanged name in the second row
// shows that the edit did not reach it. The edit form carries no type, and the stored 3 has to
// survive.
TEST_F(AdminManageTest, EditChangesOnlyTheMembersOwnClass) {
  const int64_t own = AddClass(kAnna, 0, 3, "Old", 1, "old.gif", "m");
  const int64_t other = AddClass(4, 0, 3, "Bert's", 1);
  EXPECT_EQ(Call("AdminClass_DoAction", "id=" + std::to_string(own),
                 Form("submit=保存&edtclassname=+New+&edtsortid=9&txticon=new.gif&mark=n")),
            "");
  EXPECT_EQ(Call("AdminClass_DoAction", "id=" + std::to_string(other),
                 Form("submit=保存&edtclassname=Mine&edtsortid=9")),
            "");
  const auto rows = Classes();
  EXPECT_EQ(rows[0][1].ToLong(), 3) << "type unchanged";
  EXPECT_EQ(rows[0][2].ToText(), "New");
  EXPECT_EQ(rows[0][3].ToLong(), 9);
  EXPECT_EQ(rows[0][4].ToText(), "new.gif");
  EXPECT_EQ(rows[0][6].ToText(), "n");
  EXPECT_EQ(rows[1][2].ToText(), "Bert's");
}

// Deleting goes one level deep. Contents a and b belong to the deleted class and go with it; c
// belongs to the child and stays, as does the child itself.
TEST_F(AdminManageTest, DeleteRemovesContentsButKeepsSubClasses) {
  const int64_t doomed = AddClass(kAnna, 0, 1, "Doomed");
  const int64_t child = AddClass(kAnna, static_cast<int>(doomed), 1, "Child");
  inst_.db().Execute(
      "insert into wap_contents (userid, cid, title) values (3, ?, 'a'), (3, ?, 'b'), (3, ?, 'c')",
      {Variant(int32_t(doomed)), Variant(int32_t(doomed)), Variant(int32_t(child))});
  const int64_t others = AddClass(4, 0, 1, "Bert's");

  EXPECT_EQ(Call("AdminClass_DoAction", "act=del&id=" + std::to_string(others)), "");
  // The three rows are Doomed, Child and Bert's.
  EXPECT_EQ(Classes().size(), 3u) << "another member's class stays";

  EXPECT_EQ(Call("AdminClass_DoAction", "act=del&id=" + std::to_string(doomed)), "");
  auto rows = inst_.db().Select("select id, parentid from wap_classes where userid=3").rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].ToLong(), child);
  EXPECT_EQ(rows[0][1].ToLong(), doomed) << "the sub-class keeps its vanished parent";
  rows = inst_.db().Select("select cid from wap_contents").rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].ToLong(), child);
}

TEST_F(AdminManageTest, EditThenDeleteInOneRequest) {
  const int64_t id = AddClass(kAnna, 0, 1, "X");
  const int64_t other = AddClass(kAnna, 0, 1, "Y");
  // The query names X and the form names Y. X is renamed to Z and then deleted, so Y stays under
  // its own name; had the form's id won, the remaining row would be called Z.
  EXPECT_EQ(Call("AdminClass_DoAction", "act=del&id=" + std::to_string(id),
                 Form("submit=保存&edtclassname=Z&edtsortid=2&id=" + std::to_string(other))),
            "");
  // The edit's id comes from the combined lookup: the query string's id wins over the form's.
  EXPECT_TRUE(Classes().size() == 1u && Classes()[0][2].ToText() == "Y");

  // The edit runs first: when it fails, the delete of the same call never runs.
  EXPECT_NE(Call("AdminClass_DoAction", "act=del&id=" + std::to_string(other),
                 Form("submit=保存&edtclassname=Z&edtsortid=")),
            "");
  EXPECT_EQ(Classes().size(), 1u);
}

// 40000 does not fit a signed 16-bit number and 70000 does not fit an unsigned one either, so a
// narrowing anywhere in create, edit or delete would miss these rows or store a different number.
TEST_F(AdminManageTest, MemberAndClassIdsBeyondSixteenBitsWork) {
  constexpr int kBig = 40000;
  session_->Set("userid", Variant(int32_t{kBig}));
  inst_.db().Execute(
      "insert into wap_classes (id, userid, parentid, type, classname, sortid) values (70000, ?, 0, 1, 'Top', 0)",
      {Variant(int32_t{kBig})});
  inst_.db().Execute("insert into wap_contents (userid, cid, title) values (?, 70000, 'a')", {Variant(int32_t{kBig})});

  EXPECT_EQ(Call("AdminClass_DoAction", "", Form("submit=新建&classname=Sub&type=1&sortid=1&ClassID=70000")), "");
  auto rows = inst_.db().Select("select id, userid, parentid from wap_classes where classname='Sub'").rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1].ToLong(), kBig);
  EXPECT_EQ(rows[0][2].ToLong(), 70000);

  EXPECT_EQ(Call("AdminClass_DoAction", "id=70000", Form("submit=保存&edtclassname=Renamed&edtsortid=2")), "");
  EXPECT_EQ(inst_.db().Scalar("select classname from wap_classes where id=70000").ToText(), "Renamed");

  EXPECT_EQ(Call("AdminClass_DoAction", "act=del&id=70000"), "");
  EXPECT_EQ(inst_.db().Scalar("select count(*) from wap_classes where id=70000").ToLong(), 0);
  EXPECT_EQ(inst_.db().Scalar("select count(*) from wap_contents where cid=70000").ToLong(), 0);

  // Beyond 32 bits, or not a number, an id is refused with a message, and nothing changes.
  const int64_t classes = inst_.db().Scalar("select count(*) from wap_classes").ToLong();
  // 2147483648 is one more than the largest signed 32-bit value. 1e308 is a valid number but far
  // out of range, so being numeric is not enough for an id.
  for (const char* id : {"2147483648", "abc", "1e308", "9999999999999"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Call("AdminClass_DoAction", std::string("act=del&id=") + id), "");
    EXPECT_EQ(redirect_, invalid_id_redirect_);
    EXPECT_EQ(Call("AdminClass_DoAction", std::string("id=") + id, Form("submit=保存&edtclassname=Y&edtsortid=1")), "");
    EXPECT_EQ(redirect_, invalid_id_redirect_);
    // Here the bad number arrives as ClassID, the parent of a new class, which is held to the same
    // rule as id.
    EXPECT_EQ(Call("AdminClass_DoAction", "", Form(std::string("submit=新建&classname=Y&ClassID=") + id)), "");
    EXPECT_EQ(redirect_, invalid_id_redirect_);
  }
  EXPECT_EQ(inst_.db().Scalar("select count(*) from wap_classes").ToLong(), classes);
  // An out-of-range member number in the session is handled differently from a bad id in the
  // request: it surfaces as an error from Call, not as a redirect to the error page.
  session_->Set("userid", Variant("2147483648"));
  EXPECT_NE(Call("AdminClass_DoAction", "", Form("submit=新建&classname=X")), "");
  EXPECT_EQ(inst_.db().Scalar("select count(*) from wap_classes where classname='X'").ToLong(), 0);
}

TEST_F(AdminManageTest, WithoutMemberInTheSessionNothingChanges) {
  const int64_t id = AddClass(kAnna, 0, 1, "X");
  // The username stays in the session, so a missing userid alone is enough to stop the changes,
  // and without raising an error.
  session_->Remove("userid");
  EXPECT_EQ(Call("AdminClass_DoAction", "act=del&id=" + std::to_string(id), Form("submit=新建&classname=A")),
            "");
  EXPECT_EQ(Classes().size(), 1u);
  EXPECT_EQ(Call("AdminManager"), "");
}

// Deleting, creating and building the site change state only on a POST carrying the session's
// token; a GET (for instance a link with a foreign Referer) or a POST without the right token is
// refused through the error page and changes nothing.
TEST_F(AdminManageTest, ChangesOnlyOnAPostWithTheSessionsToken) {
  enum class Token { kNone, kWrong, kRight };
  const struct {
    const char* name;
    const char* action;  // "del", "new" or "site"
    bool post;
    Token token;
    // True when the change must happen; otherwise the request must be redirected to the error page
    // and leave everything as it was.
    bool done;
  } cases[] = {
      {"delete GET", "del", false, Token::kNone, false},
      {"delete POST no token", "del", true, Token::kNone, false},
      {"delete POST wrong token", "del", true, Token::kWrong, false},
      {"delete POST right token", "del", true, Token::kRight, true},
      {"create POST no token", "new", true, Token::kNone, false},
      {"create POST wrong token", "new", true, Token::kWrong, false},
      {"create POST right token", "new", true, Token::kRight, true},
      {"site GET", "site", false, Token::kNone, false},
      {"site POST wrong token", "site", true, Token::kWrong, false},
      {"site POST right token", "site", true, Token::kRight, true},
  };
  std::filesystem::create_directories(inst_.web_root() / "waphome");
  inst_.WriteFile("wapTemplete/1/style.css", "body{}");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts again from one class and no site folder, so the counts below do not depend
    // on the cases before it.
    inst_.db().Execute("delete from wap_classes");
    std::filesystem::remove_all(inst_.web_root() / "waphome/anna");
    const int64_t id = AddClass(kAnna, 0, 1, "Kept");
    const std::string action = c.action;
    std::string query = action == "del" ? "act=del&id=" + std::to_string(id) : "";
    std::string fields = action == "new" ? Form("submit=新建&classname=New&type=1&sortid=1&ClassID=0") : "";
    std::string form;
    if (c.post) {
      // A wrong token is 64 letters a placed before the real fields. A POST with neither token nor
      // fields sends x=1, because an empty form is what the GET cases pass.
      form = c.token == Token::kRight   ? velmora::testing::WithRequestToken(*session_, fields)
             : c.token == Token::kWrong ? "csrf_token=" + std::string(64, 'a') + (fields.empty() ? "" : "&" + fields)
                                        : (fields.empty() ? "x=1" : fields);
    }
    // Call would add the right token to every request, so the page is opened by hand. Nothing
    // catches an Error here, which means a refusal has to come as a redirect.
    auto page = inst_.BeginPage("/adminmanage_class.asp?" + query, session_, form);
    auto component = page->CreateObject("wap.adminmanage");
    Args none;
    component->Invoke(action == "site" ? "CreateSite" : "AdminClass_DoAction", none);
    const std::string redirect = page->response().RedirectLocation();
    page->End();

    // Starting from one class, a delete leaves 0 and a create leaves 2. A refused request of any
    // kind leaves 1 and no index.asp, so one set of checks serves all refusals.
    const size_t classes = Classes().size();
    const bool site = std::filesystem::exists(inst_.web_root() / "waphome/anna/index.asp");
    if (c.done) {
      EXPECT_EQ(redirect, "");
      if (action == "del") {
        EXPECT_EQ(classes, 0u);
      } else if (action == "new") {
        EXPECT_EQ(classes, 2u);
      } else {
        EXPECT_TRUE(site);
      }
    } else {
      EXPECT_EQ(redirect.rfind("error.asp?msg=", 0), 0u) << redirect;
      EXPECT_EQ(classes, 1u);
      EXPECT_FALSE(site);
    }
  }
}

// Adds two templates whose style.css differ, so a test can tell which one was copied. The file in
// sub is there to show that subfolders are left out.
class CreateSiteTest : public AdminManageTest {
 protected:
  void SetUp() override {
    AdminManageTest::SetUp();
    std::filesystem::create_directories(inst_.web_root() / "waphome");
    inst_.WriteFile("wapTemplete/1/style.css", "body{}");
    inst_.WriteFile("wapTemplete/1/Demo.jpg", "JPEG");
    inst_.WriteFile("wapTemplete/1/sub/skip.txt", "not copied");
    inst_.WriteFile("wapTemplete/2/style.css", "two");
  }
  std::filesystem::path Site(std::string_view name = "anna") { return inst_.web_root() / "waphome" / name; }
};

TEST_F(CreateSiteTest, FirstCallBuildsTheFolderAndEntryPage) {
  // Moves the member to template 2. The copied style.css must then read two, and logo.gif exists
  // only in that template.
  inst_.db().Execute("update wap_setting set templeteid=2 where userid=3");
  inst_.WriteFile("wapTemplete/2/logo.gif", "GIF");
  EXPECT_EQ(Call("CreateSite"), "");
  EXPECT_EQ(body_, "");
  EXPECT_EQ(inst_.ReadFile("waphome/anna/style.css"), "two");
  EXPECT_TRUE(std::filesystem::exists(Site() / "logo.gif"));
  EXPECT_TRUE(std::filesystem::is_directory(Site() / "upfile"));
  EXPECT_TRUE(std::filesystem::is_empty(Site() / "upfile"));
  // Compared byte for byte, since the generated script's CR LF line ends are part of the expected
  // result.
  EXPECT_EQ(inst_.ReadBytes("waphome/anna/index.asp"),
            "<%\r\n'Create by Morwick\r\n"
            "response.Redirect(\"http://wap.example.com/wap/index.asp?userid=3&username=anna\")\r\n%>");
}

// A repeated call overwrites what it generates, the template files and index.asp, but must leave
// the member's own files in upfile alone.
TEST_F(CreateSiteTest, SecondCallRefreshesTemplateAndKeepsUploads) {
  EXPECT_EQ(Call("CreateSite"), "");
  inst_.WriteFile("waphome/anna/upfile/photo.jpg", "mine");
  inst_.WriteFile("waphome/anna/style.css", "edited");
  inst_.WriteFile("waphome/anna/index.asp", "old");
  EXPECT_EQ(Call("CreateSite"), "");
  EXPECT_EQ(inst_.ReadFile("waphome/anna/upfile/photo.jpg"), "mine");
  EXPECT_EQ(inst_.ReadFile("waphome/anna/style.css"), "body{}");
  EXPECT_TRUE(inst_.ReadFile("waphome/anna/index.asp").starts_with("<%\r\n"));
  EXPECT_FALSE(std::filesystem::exists(Site() / "sub")) << "only files are copied";
}

TEST_F(CreateSiteTest, WithoutADomainTheEntryPageSendsVisitorsOnByPath) {
  for (const char* domain : {"", "http://0.0.0.0:8080"}) {
    SCOPED_TRACE(domain);
    inst_.host().application().Set("domain", Variant(domain));
    EXPECT_EQ(Call("CreateSite"), "");
    EXPECT_EQ(inst_.ReadBytes("waphome/anna/index.asp"),
              "<%\r\n'Create by Morwick\r\nresponse.Redirect(\"/wap/index.asp?userid=3&username=anna\")\r\n%>");
  }
}

// Inside a VBScript string a quote is written as two, so a"b must appear as a""b or the literal
// would end early. The folder name on disk keeps its single quote.
TEST_F(CreateSiteTest, QuotesInTheValuesAreDoubled) {
  inst_.host().application().Set("domain", Variant("http://a\"b"));
  session_->Set("username", Variant("x\"y"));
  EXPECT_EQ(Call("CreateSite"), "");
  EXPECT_EQ(inst_.ReadFile("waphome/x\"y/index.asp"),
            "<%\r\n'Create by "
            "Morwick\r\nresponse.Redirect(\"http://a\"\"b/wap/index.asp?userid=3&username=x\"\"y\")\r\n%>");
}

// In ASP, %> closes the script block even inside a string literal. The value is therefore split
// into two joined strings, with % ending the first and > starting the second. The CR LF is
// dropped, because a VBScript literal cannot run over a line end.
TEST_F(CreateSiteTest, ValuesCannotEndTheEntryPagesScript) {
  inst_.host().application().Set("domain", Variant("http://a%>b\r\n"));
  EXPECT_EQ(Call("CreateSite"), "");
  EXPECT_EQ(inst_.ReadFile("waphome/anna/index.asp"),
            "<%\r\n'Create by "
            "Morwick\r\nresponse.Redirect(\"http://a%\" & \">b/wap/index.asp?userid=3&username=anna\")\r\n%>");
}

// Joined to waphome, an empty name or a dot would mean waphome itself, and two dots would mean the
// web root. That is why the checks after the loop look for stray entries in both places. The names
// are turned down without an error.
TEST_F(CreateSiteTest, UserNamesThatAreNotOneFolderCreateNothing) {
  for (const char* name : {"", ".", "..", "a/b", "a\\b", "../anna"}) {
    SCOPED_TRACE(name);
    session_->Set("username", Variant(name));
    EXPECT_EQ(Call("CreateSite"), "");
  }
  EXPECT_TRUE(std::filesystem::is_empty(inst_.web_root() / "waphome"));
  EXPECT_FALSE(std::filesystem::exists(inst_.web_root() / "index.asp"));
}

// The failure shows the order of the work: folders first, then the template copy, then index.asp.
// Folders already made are not removed, and the missing entry page marks the site as unfinished.
TEST_F(CreateSiteTest, MissingTemplateLeavesTheFoldersAndFails) {
  inst_.db().Execute("update wap_setting set templeteid=9 where userid=3");
  EXPECT_NE(Call("CreateSite"), "");
  EXPECT_TRUE(std::filesystem::is_directory(Site() / "upfile"));
  EXPECT_FALSE(std::filesystem::exists(Site() / "index.asp"));
}

// Texts longer than their columns are refused through the error page before any statement, on
// every database alike; the longest that fit are stored.
TEST_F(AdminManageTest, TextsLongerThanTheirColumnsAreRefused) {
  // The name is tested on both sides of its limit: 100 characters, 200 bytes in GB2312, are
  // stored, and one more is refused.
  std::string name_100, name_101;
  for (int i = 0; i < 100; ++i) name_100 += "类";
  name_101 = name_100 + "类";
  // One character too long for txticon and mark; substr(1) cuts it to 255, the length that is
  // still stored.
  const std::string icon_256(256, 'i');
  const struct {
    std::string form;
    bool stored;
  } cases[] = {
      {"submit=新建&type=1&sortid=1&ClassID=0&classname=" + name_101, false},
      {"submit=新建&type=1&sortid=1&ClassID=0&classname=A&txticon=" + icon_256, false},
      {"submit=新建&type=1&sortid=1&ClassID=0&classname=A&mark=" + icon_256, false},
      {"submit=新建&type=1&sortid=1&ClassID=0&classname=" + name_100 + "&txticon=" + icon_256.substr(1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form.substr(0, 80));
    const size_t before = Classes().size();
    auto page = inst_.BeginPage("/adminmanage_class.asp", session_,
                                velmora::testing::WithRequestToken(*session_, Form(c.form)));
    auto component = page->CreateObject("wap.adminmanage");
    Args none;
    component->Invoke("AdminClass_DoAction", none);
    const std::string redirect = page->response().RedirectLocation();
    // The expected redirect needs this page's URLEncode and the message for long texts, neither of
    // which Call hands out, so it is built before the page ends.
    const std::string refusal = "error.asp?msg=" + page->server().URLEncode(wap::kClassTextTooLongMessage);
    page->End();
    EXPECT_EQ(redirect, c.stored ? "" : refusal);
    // Counted against the rows before this case, since the table is not cleared between cases.
    EXPECT_EQ(Classes().size(), before + (c.stored ? 1 : 0));
  }
}

}  // namespace
}  // namespace velmora::wap_test
