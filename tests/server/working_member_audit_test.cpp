// The administrator working on a member picked with "?userid=" over real HTTP, on both databases:
// the pages work on the member as before, while every audit row names the administrator as actor and
// the member as the account acted on, also after picking another member and when acting as a member
// from there.
#include <string>

#include "tests/server/backend_demo_server.h"

namespace velmora::testing {
namespace {

class WorkingMemberAudit : public BackendDemoServer {
 protected:
  int64_t Rows(const std::string& action, int actor, int behalf, int target) {
    return OpenDb()
        ->Scalar(
            "select count(*) from audit_log where al_action=? and al_actor=? and al_behalf=? and al_target=?",
            {Variant(action), Variant(int32_t{actor}), Variant(int32_t{behalf}), Variant(int32_t{target})})
        .ToLong();
  }
  // Posts a page's form with its token, following the session when the answer moves it to a new id
  // (as a change of the session's account does); the answer's status.
  int Post(std::string& cookie, const std::string& path, const std::string& fields,
           const std::string& form_path) {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(30, 0);
    auto form = client.Get(form_path, {{"Cookie", cookie}});
    if (!form) return 0;
    auto res = client.Post(path, {{"Cookie", cookie}}, fields + "&csrf_token=" + TokenIn(form->body),
                           "application/x-www-form-urlencoded");
    if (!res) return 0;
    if (const std::string moved = SessionCookieOf(res); !moved.empty()) cookie = moved;
    return res->status;
  }
};

TEST_P(WorkingMemberAudit, ActionsOnAPickedMemberAreTheAdministrators) {
  std::string admin = LoginAs("admin", "admin123");
  ASSERT_FALSE(admin.empty()) << Log();
  struct Case {
    const char* pick;  // the query string that picks the working member
    int member;
    const char* file;  // a file of the member's site that the editor changes
  } cases[] = {
      {"userid=3&username=anna&siteid=1", 3, "Home/anna/about.htm"},
      {"userid=6&username=carl&siteid=4", 6, "Home/carl/about.htm"},
      {"userid=3&username=anna&siteid=1", 3, "Home/anna/about.htm"},
  };
  WriteAll(www() / "Home" / "anna" / "about.htm", "<p>about anna</p>");
  WriteAll(www() / "Home" / "carl" / "about.htm", "<p>about carl</p>");
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick);
    ++round;
    // A regeneration and a file edit, each on the page that picks the member.
    ASSERT_EQ(Post(admin, std::string("/CreateWebSite.asp?") + c.pick, "go=1&c=1&js=1", "/CreateWebSite.asp"),
              200)
        << Log();
    const std::string content = "edited " + std::to_string(round);
    ASSERT_NE(Post(admin, std::string("/Admin_Editor.asp?") + c.pick, "file=about.htm&content=" + content,
                   "/Admin_Editor.asp?file=about.htm"),
              0);
    // The pages worked on the member, as before.
    EXPECT_NE(ReadAll(www() / c.file).find(content), std::string::npos);
    // The rows name the administrator; none names the member as the one who acted.
    EXPECT_EQ(Rows("generate", 1, 0, c.member), c.member == 3 ? round / 2 + 1 : 1);
    EXPECT_GE(Rows("file_edit", 1, 0, c.member), 1);
    EXPECT_EQ(OpenDb()
                  ->Scalar("select count(*) from audit_log where al_actor=?", {Variant(int32_t{c.member})})
                  .ToLong(),
              0);
  }

  // Acting as a member from a session that picked one: the administrator acts on the member's behalf.
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(30, 0);
  auto form = client.Get("/Admin_User.asp", {{"Cookie", admin}});
  ASSERT_TRUE(form);
  auto begun =
      client.Post("/Admin_actas.asp", {{"Cookie", admin}},
                  "action=begin&id=6&csrf_token=" + TokenIn(form->body), "application/x-www-form-urlencoded");
  ASSERT_TRUE(begun);
  ASSERT_EQ(begun->status, 302) << begun->body;
  EXPECT_EQ(Rows("login_as", 1, 6, 6), 1);
  const std::string moved = SessionCookieOf(begun);
  const std::string acting = moved.empty() ? admin : moved;
  ASSERT_EQ(PostForm(acting, "/CreateWebSite.asp", "go=1&c=1&js=1").first, 200);
  EXPECT_EQ(Rows("generate", 1, 6, 6), 1);
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from audit_log where al_actor in (3, 6)").ToLong(), 0);
}

// A member that logs in on the same browser session afterwards is its own actor: what the
// administrator's pick kept does not reach it.
TEST_P(WorkingMemberAudit, ALaterLoginOnTheSameSessionActsForItself) {
  std::string admin = LoginAs("admin", "admin123");
  ASSERT_EQ(Post(admin, "/CreateWebSite.asp?userid=3&username=anna&siteid=1", "go=1&c=1&js=1",
                 "/CreateWebSite.asp"),
            200);
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(30, 0);
  auto login = client.Post("/Login.asp", {{"Cookie", admin}}, "username=anna&password=anna123",
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  const std::string moved = SessionCookieOf(login);
  const std::string anna = moved.empty() ? admin : moved;
  ASSERT_NE(PanelPage(anna, "/index.asp").find("<strong>anna</strong>"), std::string::npos);
  ASSERT_EQ(PostForm(anna, "/CreateWebSite.asp", "go=1&c=1&js=1").first, 200);
  EXPECT_EQ(Rows("generate", 3, 0, 3), 1);
  EXPECT_EQ(Rows("generate", 1, 0, 3), 1);
}

// A booking made after picking a working member is paid from the administrator's own balance, not
// from the member picked, and the ledger names the administrator as the one who booked it.
TEST_P(WorkingMemberAudit, BookingsAfterAPickAreThePayingAdministrators) {
  std::string admin = LoginAs("admin", "admin123");
  ASSERT_FALSE(admin.empty()) << Log();
  auto money = [&](int id) {
    return OpenDb()->Scalar("select m_money from member where id=?", {Variant(int32_t{id})}).ToCurrency();
  };
  ASSERT_EQ(Post(admin, "/CreateWebSite.asp?userid=3&username=anna&siteid=1", "go=1&c=1&js=1", "/CreateWebSite.asp"),
            200);
  const Money admin_before = money(1), anna_before = money(3), carl_before = money(6);
  // The booking page offers the picked member too and shows the administrator's balance.
  const std::string page = PanelPage(admin, "/Admin_bankadd.asp");
  EXPECT_NE(page.find("<option value=\"3\""), std::string::npos) << page;
  auto [status, booked] = PostForm(admin, "/Admin_bankadd.asp?action=save",
                                   "selType=%C8%EB%D5%CB&selMember=6&txtMoney=10&txtNote=pick", "/Admin_bankadd.asp");
  EXPECT_EQ(status, 200) << booked;
  EXPECT_EQ(money(6), carl_before + *Money::Parse("10"));
  EXPECT_EQ(money(1), admin_before - *Money::Parse("10"));
  EXPECT_EQ(money(3), anna_before);
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from bank where m_id=6 and b_adminid=1").ToLong(), 1);
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from bank where m_id=3 or b_adminid=3").ToLong(),
            OpenDb()->Scalar("select count(*) from bank where (m_id=3 or b_adminid=3) and b_note not like '%pick%'").ToLong());
}

INSTANTIATE_TEST_SUITE_P(Backends, WorkingMemberAudit, ::testing::Values("sqlite", "postgresql"),
                         BackendName);

}  // namespace
}  // namespace velmora::testing
