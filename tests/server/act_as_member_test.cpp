// Logging in as a member over real HTTP, on both databases: the administrator acts as any member and
// an agent as its own; the member's panel shows the banner, every action is logged with the operator
// as actor on the member's behalf, the way back restores the operator's own session, and the member's
// own login registry row is neither added, taken over nor removed.
#include <string>

#include "tests/server/backend_demo_server.h"

namespace velmora::testing {
namespace {

class ActAsMemberTest : public BackendDemoServer {
 protected:
  // Posts the begin or end form; the session's cookie afterwards (a change of account moves the
  // session to a new id), "" when the page did not answer with its redirect.
  std::string Act(const std::string& cookie, const std::string& fields, const std::string& form_path) {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(30, 0);
    auto form = client.Get(form_path, {{"Cookie", cookie}});
    if (!form) return "";
    auto res = client.Post("/Admin_actas.asp", {{"Cookie", cookie}}, fields + "&csrf_token=" + TokenIn(form->body),
                           "application/x-www-form-urlencoded");
    if (!res || res->status != 302) return "";
    const std::string moved = SessionCookieOf(res);
    return moved.empty() ? cookie : moved;
  }
  int64_t OnlineRows(const std::string& name) {
    return OpenDb()->Scalar("select count(*) from online where username=?", {Variant(name)}).ToLong();
  }
};

TEST_P(ActAsMemberTest, TheOperatorActsAsTheMemberEveryActionIsLoggedOnItsBehalfAndComesBack) {
  const std::string anna = LoginAs("anna", "anna123");
  ASSERT_FALSE(anna.empty()) << Log();
  ASSERT_EQ(OnlineRows("anna"), 1);
  const std::string own = LoginAs("admin", "admin123");
  std::string admin = Act(own, "action=begin&id=3", "/Admin_User.asp");
  ASSERT_FALSE(admin.empty()) << Log();
  std::string home = PanelPage(admin, "/index.asp");
  ASSERT_NE(home.find("id=\"acting-banner\""), std::string::npos) << home;
  EXPECT_NE(home.find("id=\"welcome\">您好，<strong>anna</strong>"), std::string::npos);

  // An action as anna: a regeneration of her site, logged as the administrator's on her behalf.
  ASSERT_EQ(PostForm(admin, "/CreateWebSite.asp", "go=1&c=1&js=1").first, 200);
  auto db = OpenDb();
  EXPECT_EQ(db->Scalar("select count(*) from audit_log where al_action='generate' and al_actor=1 and al_behalf=3 "
                       "and al_target=3").ToLong(), 1);
  EXPECT_EQ(db->Scalar("select count(*) from audit_log where al_action='login_as' and al_actor=1 and al_behalf=3")
                .ToLong(), 1);
  EXPECT_EQ(OnlineRows("anna"), 1) << "the member's own row stays as it was";
  // anna's own session goes on beside it.
  EXPECT_NE(PanelPage(anna, "/index.asp").find("<strong>anna</strong>"), std::string::npos);

  // Back: the administrator's own session, without the banner.
  admin = Act(admin, "action=end", "/index.asp");
  ASSERT_FALSE(admin.empty()) << Log();
  home = PanelPage(admin, "/index.asp");
  EXPECT_EQ(home.find("acting-banner"), std::string::npos);
  EXPECT_NE(home.find("<strong>admin</strong>"), std::string::npos) << home;
  EXPECT_NE(home.find("id=\"count-agents\""), std::string::npos) << "the administrator's own page again";
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from audit_log where al_action='login_as_end' and al_actor=1 and al_behalf=3")
                .ToLong(), 1);
  EXPECT_EQ(OnlineRows("anna"), 1);
  EXPECT_EQ(OnlineRows("admin"), 1);
  // The audit page shows the generation with the administrator as actor and anna as the one acted for.
  const std::string audit = PanelPage(admin, "/Admin_audit.asp?what=generate");
  EXPECT_NE(audit.find("<td class=\"actor\">admin</td>\n<td class=\"behalf\">anna</td>"), std::string::npos) << audit;
}

TEST_P(ActAsMemberTest, AnAgentActsOnlyAsItsOwnMembersAndAMemberAsNobody) {
  struct Case {
    const char* who;
    const char* password;
    int member;
    bool allowed;
  };
  const Case cases[] = {
      {"agent1", "agent123", 3, true},  {"agent1", "agent123", 1, false}, {"agent1", "agent123", 2, false},
      {"anna", "anna123", 5, false},    {"admin", "admin123", 2, false},  {"admin", "admin123", 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.who) + " as " + std::to_string(c.member));
    const std::string cookie = LoginAs(c.who, c.password);
    auto [status, body] =
        PostForm(cookie, "/Admin_actas.asp", "action=begin&id=" + std::to_string(c.member),
                 std::string(c.who) == "anna" ? "/index.asp" : "/Admin_User.asp");
    EXPECT_EQ(status == 302, c.allowed) << body;
    if (!c.allowed) {
      EXPECT_NE(body.find("您无权以该会员的身份登录。"), std::string::npos) << body;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ActAsMemberTest, ::testing::Values("sqlite", "postgresql"), BackendName);

}  // namespace
}  // namespace velmora::testing
