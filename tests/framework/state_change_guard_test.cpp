// The page start's one decision on state-changing requests, and the session's request token.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "framework/page_component.h"
#include "framework/request_guards.h"
#include "framework/request_token.h"
#include "framework/state_change_guard.h"
#include "tests/support/test_installation.h"

namespace velmora {
namespace {

using testing::TestInstallation;
using testing::WithRequestToken;

// Two counts, because the page start and a single method call are stopped separately, and a test
// needs to see which of them ran.
int g_started = 0;
int g_method_runs = 0;

// Components named like real ones, so that the guard applies their triggers: the sweep acts on
// ?cz=..., the ledger on ?action=save and its AutoBank method always books.
class SweepProbe : public PageComponent {
 public:
  SweepProbe() : PageComponent("Admin_userclose") {}

 protected:
  void OnPageStarted() override { ++g_started; }
};

class LedgerProbe : public PageComponent {
 public:
  // Both methods just count and return, so a higher count proves that the call got through.
  // AutoBank stands for a change and GetName for a read.
  LedgerProbe() : PageComponent("Admin_bankadd") {
    AddMethod("AutoBank", [](Args&) {
      ++g_method_runs;
      return Variant();
    });
    AddMethod("GetName", [](Args&) {
      ++g_method_runs;
      return Variant("x");
    });
  }

 protected:
  void OnPageStarted() override { ++g_started; }
};

// A component whose page posts its action in the form (admin_userco's txtaction=lock), and one that
// only reads (datasize), to which a page may post a search form.
class LockProbe : public PageComponent {
 public:
  LockProbe() : PageComponent("admin_userco") {}

 protected:
  void OnPageStarted() override { ++g_started; }
};

class ReadProbe : public PageComponent {
 public:
  ReadProbe() : PageComponent("datasize") {}

 protected:
  void OnPageStarted() override { ++g_started; }
};

class LoginProbe : public PageComponent {
 public:
  LoginProbe() : PageComponent("chklogin") {}

 protected:
  void OnPageStarted() override { ++g_started; }
};

void RegisterProbes(ClassTable* table) {
  table->Add<SweepProbe>("Admin_userclose");
  table->Add<LedgerProbe>("Admin_bankadd");
  table->Add<LoginProbe>("chklogin");
  table->Add<LockProbe>("admin_userco");
  table->Add<ReadProbe>("datasize");
  table->Add<RequestToken>("RequestToken");
}

// The numbers 0, 1 and 2 of these values appear in the trace text of a failing case.
enum class Token { kNone, kWrong, kRight };

class StateChangeGuardTest : public ::testing::Test {
 protected:
  // The session is logged in as a level 6 administrator, so a refusal cannot come from a missing
  // login or a low level.
  void SetUp() override {
    g_started = 0;
    g_method_runs = 0;
    inst_.registry().AddLibrary("velmora", &RegisterProbes);
    session_ = inst_.host().NewSession();
    session_->Set("UserID", Variant(int16_t{1}));
    session_->Set("UserName", Variant("admin"));
    session_->Set("UserCode", Variant(int16_t{6}));
  }

  // The form for a POST (empty for a GET) with the token as the case asks.
  std::string FormFor(bool post, Token token, std::string_view fields = "a=1") {
    // A GET has no form, so the token choice has no effect there.
    if (!post) return "";
    if (token == Token::kRight) return WithRequestToken(*session_, fields);
    // 64 characters of f have the length and alphabet of a real token, so it takes a comparison
    // with the session's own token to refuse them.
    if (token == Token::kWrong) return "csrf_token=" + std::string(64, 'f') + "&" + std::string(fields);
    return std::string(fields);
  }

  TestInstallation inst_;
  std::shared_ptr<Session> session_;
};

TEST_F(StateChangeGuardTest, PageStartRefusesStateChangesWithoutAPostAndTheToken) {
  const struct {
    const char* url;
    bool post;
    Token token;
    bool runs;
  } cases[] = {
      {"/Admin_userclose.asp", false, Token::kNone, true},             // showing the page changes nothing
      {"/Admin_userclose.asp?cz=list", false, Token::kNone, true},     // not an action of the page
      {"/Admin_userclose.asp?cz=kill", false, Token::kNone, false},    // a link that would delete
      {"/Admin_userclose.asp?cz=ki--ll", false, Token::kNone, false},  // read as the page reads it
      {"/Admin_userclose.asp?cz=close", true, Token::kNone, false},
      {"/Admin_userclose.asp?cz=close", true, Token::kWrong, false},
      {"/Admin_userclose.asp?cz=close", true, Token::kRight, true},
      {"/Admin_userclose.asp", true, Token::kNone, true},  // a POST that asks for no action
      {"/Admin_userclose.asp", true, Token::kRight, true},
      {"/Admin_bankadd.asp?action=save", false, Token::kNone, false},
      {"/Admin_bankadd.asp?action=sa;ve", false, Token::kNone, false},
      {"/Admin_bankadd.asp?action=save", true, Token::kWrong, false},
      {"/Admin_bankadd.asp?action=save", true, Token::kRight, true},
      {"/Admin_bankadd.asp?action=list", false, Token::kNone, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url) + (c.post ? " POST " : " GET ") + std::to_string(static_cast<int>(c.token)));
    g_started = 0;
    std::string url = c.url;
    const bool sweep = url.find("userclose") != std::string::npos;
    auto page = inst_.BeginPage(url, session_, FormFor(c.post, c.token));
    page->CreateObject(sweep ? "velmora.Admin_userclose" : "velmora.Admin_bankadd");
    EXPECT_EQ(g_started, c.runs ? 1 : 0);
    if (c.runs) {
      EXPECT_FALSE(page->response().ended());
    } else {
      EXPECT_EQ(page->response().RedirectLocation(),
                "error.asp?msg=" + page->server().URLEncode(kStateChangeRefusedMessage));
    }
    page->End();
  }
}

// Only a request that asks for an action needs the token: a POST to a component that only reads (a
// search form) goes on without it; a form that asks for the action does not.
TEST_F(StateChangeGuardTest, PostedFormsNeedTheTokenOnlyWhenTheyAskForAnAction) {
  const struct {
    const char* component;
    const char* fields;
    Token token;
    bool runs;
  } cases[] = {
      {"velmora.datasize", "q=anna&search=1", Token::kNone, true},
      {"velmora.datasize", "q=anna", Token::kWrong, true},
      {"velmora.admin_userco", "txtaction=find&isNotUse=3", Token::kNone, true},
      {"velmora.admin_userco", "txtaction=lock&isNotUse=3", Token::kNone, false},
      {"velmora.admin_userco", "txtaction=lo;ck&isNotUse=3", Token::kNone, false},  // read as the page reads it
      {"velmora.admin_userco", "txtaction=lock&isNotUse=3", Token::kWrong, false},
      {"velmora.admin_userco", "txtaction=lock&isNotUse=3", Token::kRight, true},
      {"velmora.Admin_bankadd", "selMember=3", Token::kNone, true},  // the action is asked in the query
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.component) + " " + c.fields + " " + std::to_string(static_cast<int>(c.token)));
    g_started = 0;
    auto page = inst_.BeginPage("/page.asp", session_, FormFor(true, c.token, c.fields));
    page->CreateObject(c.component);
    EXPECT_EQ(g_started, c.runs ? 1 : 0);
    if (c.runs) {
      EXPECT_FALSE(page->response().ended());
    } else {
      EXPECT_EQ(page->response().RedirectLocation(),
                "error.asp?msg=" + page->server().URLEncode(kStateChangeRefusedMessage));
    }
    page->End();
  }
  // A form posted to a component that only reads may call its look-ups.
  g_method_runs = 0;
  auto page = inst_.BeginPage("/Admin_bankadd.asp", session_, "q=anna");
  auto ledger = page->CreateObject("velmora.Admin_bankadd");
  Args none;
  ledger->Invoke("GetName", none);
  EXPECT_EQ(g_method_runs, 1);
  EXPECT_FALSE(page->response().ended());
  page->End();
}

// The address has no action, so the GET cases get through the page start and are decided at the
// method. The POST cases without a right token are already refused at the start, and a later
// Invoke() must still not run the method.
TEST_F(StateChangeGuardTest, StateChangingMethodsRunOnlyOnATokenPost) {
  const struct {
    const char* method;
    bool post;
    Token token;
    bool runs;
  } cases[] = {
      {"AutoBank", false, Token::kNone, false},
      {"AutoBank", true, Token::kNone, false},
      {"AutoBank", true, Token::kWrong, false},
      {"AutoBank", true, Token::kRight, true},
      {"autobank", false, Token::kNone, false},  // methods are found without regard to case
      {"GetName", false, Token::kNone, true},    // reading changes nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + (c.post ? " POST " : " GET ") + std::to_string(static_cast<int>(c.token)));
    g_method_runs = 0;
    auto page = inst_.BeginPage("/Admin_bankadd.asp", session_, FormFor(c.post, c.token));
    auto ledger = page->CreateObject("velmora.Admin_bankadd");
    Args none;
    // A refused call does not throw, so the outcome is read from the count and the ended response.
    ledger->Invoke(c.method, none);
    EXPECT_EQ(g_method_runs, c.runs ? 1 : 0);
    EXPECT_EQ(page->response().ended(), !c.runs);
    page->End();
  }
}

// The visitor's session is new and has no login, and the form has no token field, yet the start-up
// work must run. Otherwise nobody could log in.
TEST_F(StateChangeGuardTest, TheLoginFormNeedsNoToken) {
  auto fresh = inst_.host().NewSession();
  auto page = inst_.BeginPage("/chklogin.asp", fresh, "username=anna&password=x");
  page->CreateObject("velmora.chklogin");
  EXPECT_EQ(g_started, 1);
  EXPECT_FALSE(page->response().ended());
  page->End();
}

// The token is made once per session and then repeated: 64 hexadecimal digits, different in
// another session.
TEST_F(StateChangeGuardTest, TokenIsPerSessionSecretAndOnlyForTheLoggedIn) {
  const std::string token = session_->RequestToken();
  EXPECT_EQ(token.size(), 64u);
  for (char ch : token) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(ch))) << token;
  EXPECT_EQ(session_->RequestToken(), token) << "the same for the session's life";
  auto other = inst_.host().NewSession();
  EXPECT_NE(other->RequestToken(), token);
  // The token must not be among the session variables, where a page that lists them would print
  // it.
  for (const auto& [key, value] : session_->Contents()) {
    EXPECT_EQ(value.TextOrEmpty().find(token), std::string::npos) << key << " holds the token";
  }

  const struct {
    const char* name;
    std::shared_ptr<Session> session;
    bool shown;
  } cases[] = {{"logged in", session_, true}, {"visitor", inst_.host().NewSession(), false}};
  // A visitor gets empty text from both methods. For a logged-in user Value gives the bare token
  // and Field a complete hidden input.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = inst_.BeginPage("/x.asp", c.session);
    auto component = page->CreateObject("velmora.RequestToken");
    Args none;
    EXPECT_EQ(component->Invoke("Value", none).ToText(), c.shown ? c.session->RequestToken() : "");
    EXPECT_EQ(component->Invoke("Field", none).ToText(),
              c.shown ? "<input type=\"hidden\" name=\"csrf_token\" value=\"" + token + "\">" : "");
    page->End();
  }

  // This comes last because it ends the token that the checks above compare with.
  session_->Abandon();
  EXPECT_NE(session_->RequestToken(), token) << "a new session after logout gets a new token";
}

}  // namespace
}  // namespace velmora
