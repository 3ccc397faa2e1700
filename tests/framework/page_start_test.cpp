/*
 * Checks what happens when a component is created in a control-panel page, together with the
 * request checks and input readers such a page uses. A test begins a page on a session and creates
 * the probe component, which sets off the page start: the database is opened, and the keyword
 * filter and the member switch do their work. A counter in the probe shows whether the start got
 * through to the component, while refusals show up in the response. Guards and readers are called
 * without a page argument, so they need a page that has been started and not yet ended.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/database_session.h"
#include "framework/page_component.h"
#include "framework/page_context.h"
#include "framework/panel_id.h"
#include "framework/request_guards.h"
#include "platform/error.h"
#include "tests/support/test_installation.h"

namespace velmora {
namespace {

using testing::TestInstallation;

// Kept at file level because the page creates the probe by its class name, so a test has no typed
// object to ask. SetUp resets it once per test; a test that counts per case must reset it itself.
int g_started = 0;

// A control-panel component with start-up work of its own, counting how often it ran.
class Probe : public PageComponent {
 public:
  Probe() : PageComponent("Probe") {
    AddMethod("Noop", [](Args&) { return Variant(); });
  }

 protected:
  // Reached only when the page start refused nothing: after a failed database login or a filtered
  // keyword the count stays as it was.
  void OnPageStarted() override { ++g_started; }
};

// Together with the library name given in SetUp this makes the class creatable as "velmora.Probe".
void RegisterProbe(ClassTable* table) { table->Add<Probe>("Probe"); }

class PageStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_started = 0;
    inst_.registry().AddLibrary("velmora", &RegisterProbe);
    session_ = inst_.host().NewSession();
  }

  // Begins a page and runs its start by creating the probe. The caller must keep the returned page
  // while it uses CurrentPage() or the guards, and must call End() on it. An error thrown by the
  // start leaves through here, and the page is then lost to the caller.
  std::unique_ptr<Page> Start(std::string_view url, std::string_view form = "",
                              std::vector<std::pair<std::string, std::string>> headers = {}) {
    auto page = inst_.BeginPage(url, session_, form, std::move(headers));
    page->CreateObject("velmora.Probe");
    return page;
  }

  TestInstallation inst_;
  // Passed to each page, so values set before Start are seen by the page start. Tests replace it
  // when a case needs a session without earlier values.
  std::shared_ptr<Session> session_;
};

// These cases need no page or session. A missing name, an empty value and an assignment that is
// not recognised all give "", so a caller cannot tell them apart.
TEST(GetConstValue, ReadsAssignmentsAsWritten) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Const strSQLServer=\"db1\"", "db1"},
      {"strSQLServer=\"first\"\r\nstrSQLServer=\"second\"", "second"},  // the later value wins
      {"strSQLServer=\"two words\"", ""},                                // a value with a space is not found
      {"strSQLServer = \"db1\"", ""},                                    // spaces around = are not found
      {"strSQLServer =\"db1\"", ""},
      {"Dim x: x = 1", ""},                                              // missing
      {"strSQLServer=\"\"", ""},
      {"strSQLServer=\"a\" strSQLServer=\"b\"", "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GetConstValue("strSQLServer", c.text), c.expected);
  }
}

TEST(GetConstValue, BuildsTheConnectionString) {
  // The script delimiters around the constants do not disturb the parsing. No password constant is
  // given, which must leave "Password=" in the string with nothing after it rather than drop the
  // key.
  ConnSettings s = ParseConnSettings(
      "<%\r\nConst strSQLServer=\"sqlite\"\r\nConst strSQLDataBase=\"velmora\"\r\nConst strSQLUser=\"u\"\r\n%>");
  EXPECT_EQ(BuildConnectionString(s),
            "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=sqlite;User ID=u;Password=;"
            "Initial Catalog=velmora");
}

TEST_F(PageStartTest, StartOpensTheDatabaseAndEndWritesOneLineBreak) {
  auto page = Start("/p.asp");
  EXPECT_EQ(g_started, 1);
  EXPECT_TRUE(CurrentPage().connection->IsOpen());
  // The page start provides the recordset object but does not open it; only the connection is
  // ready for use.
  EXPECT_FALSE(CurrentPage().recordset->IsOpen());
  EXPECT_EQ(page->response().ContentType(), "text/html; charset=gb2312");
  page->End();
  EXPECT_EQ(page->response().Body(), "\r\n");
  // End() clears the page state and drops the connection, so the checks on an open connection have
  // to come before it. CurrentPage() itself can still be called.
  EXPECT_FALSE(CurrentPage().started());
  EXPECT_EQ(CurrentPage().connection, nullptr);
}

TEST_F(PageStartTest, RefusedDatabaseLoginEndsTheResponse) {
  // Written before Start because the settings are read during the page start.
  inst_.WriteFile("conn.asp",
                  "Const strSQLServer=\"sqlite\"\r\nConst strSQLDataBase=\"velmora\"\r\n"
                  "Const strSQLUser=\"velmora\"\r\nConst strSQLPassword=\"wrong\"\r\n");
  auto page = Start("/p.asp");
  EXPECT_EQ(g_started, 0);
  EXPECT_TRUE(page->response().ended());
  EXPECT_EQ(page->response().Body(), "OpenDB():Login failed for user 'velmora'.");
  page->End();
  // A response that was already ended stays as it is: End() does not add the line break that a
  // normal page gets.
  EXPECT_EQ(page->response().Body(), "OpenDB():Login failed for user 'velmora'.");
}

TEST_F(PageStartTest, ChangedConnFileIsReadByTheNextPageStart) {
  // Saved before the file is overwritten, so that the third start can use the working settings
  // again.
  const std::string good = inst_.ReadFile("conn.asp");
  auto first = Start("/p.asp");
  EXPECT_TRUE(CurrentPage().connection->IsOpen());
  first->End();

  inst_.WriteFile("conn.asp",
                  "Const strSQLServer=\"sqlite\"\r\nConst strSQLDataBase=\"velmora\"\r\n"
                  "Const strSQLUser=\"velmora\"\r\nConst strSQLPassword=\"wrong\"\r\n");
  auto second = Start("/p.asp");
  EXPECT_EQ(second->response().Body(), "OpenDB():Login failed for user 'velmora'.");
  second->End();

  inst_.WriteFile("conn.asp", good);
  auto third = Start("/p.asp");
  // The first and third starts reach the component; the second is refused at the login and adds
  // nothing.
  EXPECT_EQ(g_started, 2);
  third->End();
}

TEST_F(PageStartTest, MissingConnFileFailsThePage) {
  std::filesystem::remove(inst_.web_root() / "conn.asp");
  // Calls BeginPage directly instead of Start, so that only the creation is expected to throw and
  // the page is still held for End().
  auto page = inst_.BeginPage("/p.asp", session_);
  EXPECT_THROW(page->CreateObject("velmora.Probe"), Error);
  page->End();
}

TEST_F(PageStartTest, AdministratorSwitchesTheWorkingMember) {
  // A switch needs a logged-in name that is not blank, a level of at least 6 and a userid in the
  // request. Levels 6 and "7" pass, 5 does not, and the user values may be numbers or text.
  struct Case {
    const char* name;
    Variant user_id, user_name, user_code;
    const char* query;
    bool switched;
  } cases[] = {
      {"administrator", Variant(int16_t{1}), Variant("admin"), Variant(int16_t{6}), "userid=12&username=anna&siteid=4",
       true},
      {"level as text", Variant("1"), Variant("admin"), Variant("7"), "userid=12.5&username=anna&siteid=4", true},
      {"level too low", Variant(int16_t{1}), Variant("admin"), Variant(int16_t{5}), "userid=12&username=anna", false},
      {"not logged in", Variant(), Variant(), Variant(int16_t{6}), "userid=12&username=anna", false},
      {"blank name", Variant(int16_t{1}), Variant("  "), Variant(int16_t{6}), "userid=12&username=anna", false},
      {"no userid", Variant(int16_t{1}), Variant("admin"), Variant(int16_t{6}), "username=anna", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A switch overwrites the user values in the session, so each case starts with a new one.
    session_ = inst_.host().NewSession();
    session_->Set("UserID", c.user_id);
    session_->Set("UserName", c.user_name);
    session_->Set("UserCode", c.user_code);
    auto page = Start(std::string("/p.asp?") + c.query);
    page->End();
    if (c.switched) {
      // An id that fits 16 bits is stored as a kInteger; larger ones become kLong, as a later test
      // checks. The text "12.5" also ends up as 12.
      EXPECT_EQ(session_->Get("UserID").type(), VarType::kInteger);
      EXPECT_EQ(session_->Get("UserID").ToInteger(), 12);
      EXPECT_EQ(session_->Get("UserName").ToText(), "anna");
      EXPECT_EQ(session_->Get("websiteid").ToText(), std::string(c.query).find("siteid") != std::string::npos ? "4" : "");
    } else {
      EXPECT_EQ(session_->Get("UserID"), c.user_id);
      EXPECT_EQ(session_->Get("UserName"), c.user_name);
      EXPECT_TRUE(session_->Get("WebSiteID").IsEmpty());
    }
  }
}

// A cookie is no value the panel sent: whoever set it, it never chooses the member to work on. A
// posted form does, like the query string.
TEST_F(PageStartTest, OnlyTheQueryStringOrTheFormChoosesTheWorkingMember) {
  // The third case mixes the sources: the query's id 7 causes the switch, and since the name is
  // only in the cookie, the stored name becomes empty instead of "anna".
  struct Case {
    const char* name;
    const char* query;
    const char* form;
    const char* cookie;
    int expected_id;
    const char* expected_name;
  } cases[] = {
      {"cookies alone", "", "", "userid=12; username=anna; siteid=4", 1, "admin"},
      {"query beats cookies", "userid=7&username=bob", "", "userid=12; username=anna", 7, "bob"},
      {"cookie name with the query's id", "userid=7", "", "username=anna", 7, ""},
      {"posted form", "", "userid=9&username=carl&siteid=2", "userid=12", 9, "carl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session_ = inst_.host().NewSession();
    session_->Set("UserID", Variant(int16_t{1}));
    session_->Set("UserName", Variant("admin"));
    session_->Set("UserCode", Variant(int16_t{6}));
    auto page = Start(std::string("/p.asp?") + c.query, c.form, {{"Cookie", c.cookie}});
    page->End();
    EXPECT_EQ(session_->Get("UserID").ToInteger(), c.expected_id);
    EXPECT_EQ(session_->Get("UserName").ToText(), c.expected_name);
  }
}

// Ids of the 32-bit range switch the working member; anything else is refused with a message and
// leaves the session as it was.
TEST_F(PageStartTest, AdministratorsWorkingMemberTakesThirtyTwoBitIdsAndRefusesOthers) {
  struct Case {
    const char* userid;
    bool switched;
    int32_t id;
  } cases[] = {
      {"40000", true, 40000},
      {"2147483647", true, 2147483647},
      {"-32769", true, -32769},
      {"abc", false, 0},
      {"1e308", false, 0},
      {"9999999999999", false, 0},
      {"2147483648", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userid);
    // The session is shared by all cases here, so the administrator is put back each time; after a
    // switch the name would otherwise still be "x".
    session_->Set("UserID", Variant(int16_t{1}));
    session_->Set("UserName", Variant("admin"));
    session_->Set("UserCode", Variant(int16_t{6}));
    auto page = inst_.BeginPage(std::string("/p.asp?userid=") + c.userid + "&username=x", session_);
    page->CreateObject("velmora.Probe");
    if (c.switched) {
      EXPECT_FALSE(page->response().ended());
      EXPECT_EQ(session_->Get("UserID").ToLong(), c.id);
      // The accepted ids all lie just or far outside the 16-bit range of -32768 to 32767, hence
      // kLong. On the other side, 2147483648 is refused for being one above the 32-bit maximum.
      EXPECT_EQ(session_->Get("UserID").type(), VarType::kLong);
      EXPECT_EQ(session_->Get("UserName").ToText(), "x");
    } else {
      EXPECT_EQ(page->response().RedirectLocation(), "error.asp?msg=" + page->server().URLEncode(kInvalidIdMessage));
      EXPECT_EQ(session_->Get("UserID").ToInteger(), 1);
      EXPECT_EQ(session_->Get("UserName").ToText(), "admin");
    }
    page->End();
  }
}

TEST_F(PageStartTest, KeywordFilterComparesWholeValues) {
  // Values are compared after URL decoding and without regard to case, and only as a whole: "%3B"
  // is a lone semicolon and is refused, while "1%3B" becomes "1;" and passes.
  struct Case {
    const char* query;
    const char* form;
    bool refused;
  } cases[] = {
      {"", "title=select", true},
      {"", "title=SeLeCt", true},
      {"", "title=select+me", false},
      {"", "title=%27", true},           // a lone apostrophe
      {"", "title=it%27s", false},       // an apostrophe inside a word
      {"", "select=hello", false},       // names are not checked
      {"", "a=1&b=%25", true},           // the percent sign
      {"", "a=select&a=x", false},       // repeated fields are joined before comparing
      {"id=DECLARE", "", true},
      {"id=1%3B", "", false},
      {"id=%3B", "", true},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " | " + c.form);
    // SetUp runs once for the whole table, so the count has to start again for each case.
    g_started = 0;
    // A posted form carries the session's token, as the control panel's forms do.
    std::string form = *c.form ? testing::WithRequestToken(*session_, c.form) : "";
    auto page = Start(std::string("/p.asp?") + c.query, form);
    EXPECT_EQ(page->response().ended(), c.refused);
    EXPECT_EQ(g_started, c.refused ? 0 : 1);
    page->End();
  }
}

TEST_F(PageStartTest, RefererMustNameThisServer) {
  struct Case {
    const char* referer;  // nullptr: none sent
    bool passes;
    const char* server_name = nullptr;  // nullptr: the installation's own ("localhost")
  } cases[] = {
      {"http://localhost/admin/x.asp", true},
      {"http://localhost", true},
      {"http://localhost:8080/x.asp", true},
      {nullptr, false},
      {"https://localhost/x.asp", false},
      {"http://localhost.attacker.example/x.asp", false},
      {"http://localhostx/", false},
      {"http://localhost@attacker.example/", false},
      {"http://LOCALHOST/", false},
      // A server reached by an IPv6 literal: the name keeps its brackets, the port follows them.
      {"http://[::1]/index.asp", true, "[::1]"},
      {"http://[::1]", true, "[::1]"},
      {"http://[::1]:8080/index.asp", true, "[::1]"},
      {"http://[::1]:/index.asp", true, "[::1]"},
      {"http://[::2]/index.asp", false, "[::1]"},
      {"http://[::1]x/index.asp", false, "[::1]"},
      {"http://[::1]x:80/index.asp", false, "[::1]"},
      {"http://[::1]:8o/index.asp", false, "[::1]"},
      {"http://[::1/index.asp", false, "[::1]"},
      {"http://::1/index.asp", false, "[::1]"},
      {"http://[::1]@attacker.example/", false, "[::1]"},
      {"http://[::1].attacker.example/", false, "[::1]"},
      {"http://localhost/", false, "[::1]"},
      {"http://[::1]/index.asp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.referer ? c.referer : "(none)") + " on " + (c.server_name ? c.server_name : "localhost"));
    std::vector<std::pair<std::string, std::string>> headers;
    // For nullptr the header is left out altogether, which is not the same as sending an empty
    // one.
    if (c.referer) headers.emplace_back("Referer", c.referer);
    auto page = Start("/p.asp", "", headers);
    // Set after the page start and before the check, so the name is read when CheckReferer() runs.
    if (c.server_name) page->request().SetServerVariable("SERVER_NAME", c.server_name);
    EXPECT_EQ(CheckReferer(), c.passes);
    if (!c.passes) {
      EXPECT_EQ(page->response().RedirectLocation(), "error.asp?msg=" + page->server().URLEncode(kRefererMessage));
    }
    page->End();
  }
}

TEST_F(PageStartTest, UserLevelCheckMessages) {
  // The text "6.5" counts as too low although it is more than 6 as a number. A missing name gives
  // the login message even when the level would be enough.
  struct Case {
    Variant user_name, user_code;
    bool passes;
    const char* message;
  } cases[] = {
      {Variant("admin"), Variant(int16_t{6}), true, nullptr},
      {Variant("admin"), Variant(int16_t{5}), false, kLevelTooLowMessage},
      {Variant("admin"), Variant("6.5"), false, kLevelTooLowMessage},
      {Variant(), Variant(int16_t{6}), false, kNotLoggedInMessage},
  };
  for (const Case& c : cases) {
    session_ = inst_.host().NewSession();
    session_->Set("UserID", Variant(int16_t{1}));
    session_->Set("UserName", c.user_name);
    session_->Set("UserCode", c.user_code);
    // The address carries no userid, so the page start does not switch the member and the check
    // sees the values set above.
    auto page = Start("/p.asp");
    EXPECT_EQ(CheckUserLevel(6), c.passes);
    if (c.message) {
      EXPECT_EQ(page->response().RedirectLocation(), "error.asp?msg=" + page->server().URLEncode(c.message));
      EXPECT_TRUE(page->response().ended());
    }
    page->End();
  }
}

TEST_F(PageStartTest, ShowErrorEncodesTheMessageInTheCodePage) {
  auto page = Start("/p.asp");
  // The message is passed unencoded. Each Chinese character must become two escaped bytes, where
  // UTF-8 would give three, and the space becomes a plus sign.
  ShowError("<b>已保存</b> ok");
  // "已保存" in GB18030: D2 D1 B1 A3 B4 E6.
  EXPECT_EQ(page->response().RedirectLocation(), "error.asp?msg=%3Cb%3E%D2%D1%B1%A3%B4%E6%3C%2Fb%3E+ok");
  EXPECT_EQ(page->response().Status(), 302);
  page->End();
}

TEST_F(PageStartTest, SafeReadersRemoveCommentMarks) {
  // After URL decoding q is "1;2" and h is "a-;-b"; e and blank are present but empty.
  auto page = Start("/p.asp?q=1%3B2&h=a-%3B-b&e=", "f=a---b&blank=");
  // One pair of hyphens is removed from the three, which leaves a single hyphen.
  EXPECT_EQ(SafeForm("f"), "a-b");
  // A field that was sent empty gives "", a field that was not sent gives nullopt; callers can
  // rely on the difference.
  EXPECT_EQ(SafeForm("blank"), "");
  EXPECT_EQ(SafeForm("missing"), std::nullopt);
  EXPECT_EQ(SafeForm("q"), std::nullopt);  // query fields are not form fields
  EXPECT_EQ(SafeQuery("q"), "12");
  // Shows the order of removal: taking the semicolon out of "a-;-b" first gives "a--b", and the
  // pair of hyphens then goes too. The other way round, "a--b" would be left with a comment mark
  // in it.
  EXPECT_EQ(SafeQuery("h"), "ab");
  EXPECT_EQ(SafeQuery("e"), "");
  EXPECT_EQ(SafeQuery("missing"), std::nullopt);
  page->End();
}

}  // namespace
}  // namespace velmora
