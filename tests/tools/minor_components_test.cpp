// Admin_Editor's include guard, Admin_backupdata's message and the diagnostic test component.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/request_guards.h"
#include "framework/state_change_guard.h"
#include "platform/error.h"
#include "tests/tools/tools_fixture.h"
#include "tools/admin_editor.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

using EditorTest = ToolsTest;

// The form text is url-encoded, so the check has to work on the decoded field: the first row reads
// `<!--#INCLUDE FILE="../conn.asp"-->` once + becomes a space and the %XX codes are resolved. The
// row that decodes to `<td width=100%>` must pass although it contains the characters `%>`.
TEST_F(EditorTest, RefusesServerScriptInAnyForm) {
  const struct {
    const char* form;
    bool refused;
  } cases[] = {
      {"content=%3C%21--%23INCLUDE+FILE%3D%22..%2Fconn.asp%22--%3E", true},
      {"content=%3Cp%3Eit%27s%3C%2Fp%3E%3C%21--%23include+file%3D%22x.asp%22--%3E", true},
      {"content=%3C%21--%23include+virtual%3D%22%2Fconn.asp%22--%3E", true},
      {"content=%3C%25+Session(%22UserCode%22)%3D6+%25%3E", true},
      {"content=%3Cp%3Eplain+page%3C%2Fp%3E", false},
      {"content=%3Ctd+width%3D100%25%3E", false},
      {"title=only", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    auto session = MemberSession("anna");
    // The session's token goes into every form, so a missing token cannot be the cause of a
    // redirect here.
    auto page = inst_.BeginPage("/admin/Admin_Editor.asp", session, WithRequestToken(*session, c.form));
    // Creating the object is enough to run the check; no method is invoked.
    page->CreateObject("velmora.Admin_Editor");
    // This is read before page->End(), so it shows whether the component itself stopped the
    // response.
    EXPECT_EQ(page->response().ended(), c.refused);
    EXPECT_EQ(page->response().RedirectLocation(),
              c.refused ? ErrorRedirect(*page, kEditorIncludeMessage) : "");
    page->End();
  }
}

// The table calls the check directly on plain text, without a page. A bare search for `%>` would
// not satisfy it: `a%>` and `%>` are refused, while `<table width=100%>` passes. Likewise
// runat=server counts inside a script tag, even one that is never closed, but not as the text of a
// paragraph.
TEST(EditorGuard, FindsServerScriptButLetsHtmlAndClientScriptPass) {
  const struct {
    const char* text;
    bool refused;
  } cases[] = {
      // script blocks and directives
      {"<% Response.Write 1 %>", true},
      {"<%= Session(\"UserCode\") %>", true},
      {"<%@ LANGUAGE=\"JScript\" %>", true},
      {"text <%", true},
      {"x %> y", true},
      {"%>", true},
      {"a%>", true},
      // includes in every case, spacing and form
      {"<!--#include file=\"conn.asp\"-->", true},
      {"<!--#INCLUDE FILE=\"conn.asp\"-->", true},
      {"<!--#include  file=\"conn.asp\"-->", true},
      {"<!--#include virtual=\"/conn.asp\"-->", true},
      {"<!--#Include Virtual=\"/conn.asp\"-->", true},
      {"<!-- #include\tvirtual = \"/conn.asp\" -->", true},
      {"<!--# include file=\"x\"-->", true},
      {"#includefile", true},
      // server-side script tags with any quoting and white space
      {"<script runat=\"server\">x</script>", true},
      {"<SCRIPT LANGUAGE=VBScript RUNAT=Server>x</SCRIPT>", true},
      {"<script runat='server'>", true},
      {"<script runat = server language=\"vbscript\">", true},
      {"<script\nrunat\n=\n\"SERVER\"\n>", true},
      {"<script language=\"javascript\" runat=\"server\"", true},
      // ordinary pages
      {"", false},
      {"<p>Hello, world</p>", false},
      {"<script>alert('hi')</script>", false},
      {"<script type=\"text/javascript\" src=\"menu.js\"></script>", false},
      {"<table width=100%><tr><td width=\"50%\">x</td></tr></table>", false},
      {"<div style=\"width:50%\">50% off, 5 < 6 > 4</div>", false},
      {"<!-- a comment --><p>#1 choice, it's included</p>", false},
      {"<p>runat=server</p><script>var s = 'server';</script>", false},
      {"\xe6\xac\xa2\xe8\xbf\x8e <b>%</b>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HoldsServerScript(c.text), c.refused);
  }
}

using BackupTest = ToolsTest;

TEST_F(BackupTest, WritesTheSuccessMessage) {
  // BeginPage gets no form here, so the message does not depend on any posted field.
  auto page = inst_.BeginPage("/admin/Admin_backupdata.asp", MemberSession("admin"));
  auto backup = page->CreateObject("velmora.Admin_backupdata");
  Args none;
  backup->Invoke("backupdata", none);
  // The body is compared before and after End because the closing CRLF appears only when the page
  // ends.
  EXPECT_EQ(page->response().Body(), "<font color=red>备份成功!</font>");
  page->End();
  EXPECT_EQ(page->response().Body(), "<font color=red>备份成功!</font>\r\n");
}

class TestComponentTest : public ToolsTest {
 protected:
  // MemberSession stores level 1 first, so UserCode is overwritten afterwards. UserID stays 1 for
  // both names; only the name and the level tell the roles apart.
  std::shared_ptr<Session> SessionOf(int16_t level) {
    auto session = MemberSession(level >= 6 ? "admin" : "anna");
    session->Set("UserCode", Variant(level));
    return session;
  }
};

TEST_F(TestComponentTest, DeletesItsFileAndWritesTheMarkerWithoutTheDatabase) {
  inst_.WriteFile("admin/home/aaa/1.txt", "x");
  fs::remove(inst_.web_root() / "conn.asp");  // no page start: the database is never opened
  auto session = SessionOf(6);
  auto page = inst_.BeginPage("/admin/test.asp", session, WithRequestToken(*session));
  // The component does its work while it is being created. Its marker is the whole body, and End
  // adds nothing to it.
  page->CreateObject("velmora.test");
  EXPECT_EQ(page->response().Body(), "why");
  EXPECT_FALSE(fs::exists(inst_.web_root() / "admin/home/aaa/1.txt"));
  page->End();
  EXPECT_EQ(page->response().Body(), "why");
}

// No file is written first, so the creation itself throws. The empty body then proves that the
// deletion comes before the marker.
TEST_F(TestComponentTest, MissingFileStopsBeforeTheMarker) {
  auto session = SessionOf(6);
  auto page = inst_.BeginPage("/admin/test.asp", session, WithRequestToken(*session));
  try {
    page->CreateObject("velmora.test");
    FAIL() << "a missing file must fail the page start";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kFileNotFound);
  }
  EXPECT_EQ(page->response().Body(), "");
  page->End();
}

// Only the administrator runs it, and only by a POST carrying the session's token.
TEST_F(TestComponentTest, RunsOnlyForTheAdministratorsTokenPost) {
  enum class Token { kNone, kWrong, kRight };
  // The refusals also fix the order of the checks. A member's GET lacks both level and token but
  // gets the level message, and a GET without login gets the login message, so login is tested
  // first, then level, then token.
  const struct {
    const char* name;
    int16_t level;  // -1: a session that has not logged in
    bool post;
    Token token;
    const char* refusal;  // nullptr: the file is deleted
  } cases[] = {
      {"admin POST right token", 6, true, Token::kRight, nullptr},
      {"admin GET", 6, false, Token::kNone, kStateChangeRefusedMessage},
      {"admin POST without token", 6, true, Token::kNone, kStateChangeRefusedMessage},
      {"admin POST wrong token", 6, true, Token::kWrong, kStateChangeRefusedMessage},
      {"agent POST right token", 2, true, Token::kRight, kLevelTooLowMessage},
      {"member POST right token", 1, true, Token::kRight, kLevelTooLowMessage},
      {"member GET", 1, false, Token::kNone, kLevelTooLowMessage},
      {"not logged in GET", -1, false, Token::kNone, kNotLoggedInMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is written again for each row, because an accepted row deletes it.
    inst_.WriteFile("admin/home/aaa/1.txt", "x");
    auto session = c.level < 0 ? inst_.host().NewSession() : SessionOf(c.level);
    std::string form;
    if (c.post) {
      // The wrong-token row fills csrf_token, so it tests the value and not just the presence of
      // the field.
      form = c.token == Token::kRight   ? WithRequestToken(*session, "run=1")
             : c.token == Token::kWrong ? "run=1&csrf_token=" + std::string(64, '0')
                                        : "run=1";
    }
    // A GET row passes an empty form and carries run=1 in the query string instead.
    auto page = inst_.BeginPage(c.post ? "/admin/test.asp" : "/admin/test.asp?run=1", session, form);
    page->CreateObject("velmora.test");
    if (c.refusal) {
      EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, c.refusal));
      // The redirect alone would not show that nothing was done, so the file must still exist.
      EXPECT_TRUE(fs::exists(inst_.web_root() / "admin/home/aaa/1.txt"));
    } else {
      EXPECT_EQ(page->response().Body(), "why");
      EXPECT_FALSE(fs::exists(inst_.web_root() / "admin/home/aaa/1.txt"));
    }
    page->End();
  }
}

}  // namespace
}  // namespace velmora::testing
