// The audit log's page over real HTTP, on both databases: who reads which rows (role x row owner),
// the filters and the paging; and the rows that logins, failed logins, bookings, domain binding,
// generation, file edits and settings write, each with its actor.
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/money.h"
#include "tests/server/backend_demo_server.h"

namespace velmora::testing {
namespace {

// SetUp gives each test an installation and database of its own, so exact row counts are not
// disturbed by the other tests.
class AuditPage : public BackendDemoServer {
 protected:
  // The actions of the audit rows the page shows, in its order.
  static std::vector<std::string> Actions(const std::string& page) {
    std::vector<std::string> actions;
    // The pattern needs class and data-action side by side in this order, so a change to the row's
    // markup empties the result.
    static const std::regex row("class=\"audit-row\" data-action=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it) {
      // The captured text is copied into a string, because callers pass a temporary page that is
      // gone once the call's expression ends.
      actions.push_back((*it)[1]);
    }
    return actions;
  }
  // Writes straight to the table, past the server, so a test can set up actors and targets without
  // performing the action. The row gets the current time.
  void AddRow(int actor, int behalf, const std::string& action, int target) {
    OpenDb()->Execute(
        "insert into audit_log (al_time, al_actor, al_behalf, al_action, al_target) values (getdate(), ?, ?, ?, ?)",
        {Variant(int32_t{actor}), Variant(int32_t{behalf}), Variant(action), Variant(int32_t{target})});
  }
  // Counts rows that match all three values and ignores al_behalf. Tests expect exactly 1, which
  // catches a missing row as well as one written twice.
  int64_t Rows(const std::string& action, int actor, int target) {
    return OpenDb()
        ->Scalar("select count(*) from audit_log where al_action=? and al_actor=? and al_target=?",
                 {Variant(action), Variant(int32_t{actor}), Variant(int32_t{target})})
        .ToLong();
  }
};

// Accounts of the demo: 1 admin, 2 agent1 (agent of 3 anna, 4 anna_Eng, 5 bob, 6 carl).
TEST_P(AuditPage, EachRoleReadsItsOwnRowsAndItsMembers) {
  struct Row {
    // An actor of 0 is a row no account caused, and a behalf of 0 means the actor acted as itself.
    int actor, behalf;
    const char* action;
    int target;
  };
  // The expected sets follow from the target: anna sees the three rows with target 3, whoever
  // acted. The agent also sees the row about itself, and only the admin sees the one with target
  // 1.
  const Row rows[] = {
      {1, 0, "t-admin-on-anna", 3},   {2, 0, "t-agent-on-bob", 5},    {3, 0, "t-anna-herself", 3},
      {0, 0, "t-system-on-carl", 6},  {1, 3, "t-admin-as-anna", 3},  {1, 0, "t-admin-on-agent", 2},
      {1, 0, "t-admin-himself", 1},
  };
  for (const Row& r : rows) AddRow(r.actor, r.behalf, r.action, r.target);
  struct Viewer {
    const char* name;
    const char* password;
    std::set<std::string> sees;
  };
  const Viewer viewers[] = {
      {"admin", "admin123",
       {"t-admin-on-anna", "t-agent-on-bob", "t-anna-herself", "t-system-on-carl", "t-admin-as-anna",
        "t-admin-on-agent", "t-admin-himself"}},
      {"agent1", "agent123",
       {"t-admin-on-anna", "t-agent-on-bob", "t-anna-herself", "t-system-on-carl", "t-admin-as-anna",
        "t-admin-on-agent"}},
      {"anna", "anna123", {"t-admin-on-anna", "t-anna-herself", "t-admin-as-anna"}},
      {"bob", "bob123", {"t-agent-on-bob"}},
      {"carl", "carl123", {"t-system-on-carl"}},
  };
  for (const Viewer& v : viewers) {
    SCOPED_TRACE(v.name);
    const std::string cookie = LoginAs(v.name, v.password);
    // Without a session the page would show no rows and the comparison would mislead, so the test
    // ends here with the server's log.
    ASSERT_FALSE(cookie.empty()) << Log();
    std::set<std::string> seen;
    for (const std::string& action : Actions(PanelPage(cookie, "/Admin_audit.asp"))) {
      // The logins in this loop write audit rows too, so only actions that start with t- are
      // compared.
      if (action.rfind("t-", 0) == 0) seen.insert(action);
    }
    // Comparing whole sets catches a row shown to the wrong viewer as well as a missing one.
    EXPECT_EQ(seen, v.sees);
  }
}

TEST_P(AuditPage, FiltersAndPaging) {
  // At 20 rows a page, 45 rows make pages of 20, 20 and 5, so the last page differs in size from a
  // full one.
  for (int i = 0; i < 45; ++i) AddRow(1, 0, "t-many", 3);
  AddRow(2, 0, "t-agent", 5);
  // A fixed time in 2020 sets this row apart from the others, which carry the current time, so the
  // date filters can pick it alone.
  OpenDb()->Execute("insert into audit_log (al_time, al_actor, al_action, al_target) values ('2020-03-04 10:00:00', 1, "
                    "'t-old', 3)");
  const std::string admin = LoginAs("admin", "admin123");
  const std::string first = PanelPage(admin, "/Admin_audit.asp?what=t-many");
  EXPECT_EQ(Actions(first).size(), 20u);
  EXPECT_NE(first.find("共 45 条，第 1 / 3 页"), std::string::npos) << first;
  EXPECT_NE(first.find("id=\"audit-next\""), std::string::npos);
  EXPECT_EQ(Actions(PanelPage(admin, "/Admin_audit.asp?what=t-many&page=3")).size(), 5u);
  EXPECT_EQ(Actions(PanelPage(admin, "/Admin_audit.asp?what=t-many&page=9")).size(), 5u) << "past the end: the last";
  // The who filter takes the actor's login name in any letter case: AGENT1 finds the row written
  // with actor 2.
  EXPECT_EQ(Actions(PanelPage(admin, "/Admin_audit.asp?who=AGENT1&what=t-agent")),
            std::vector<std::string>{"t-agent"});
  // Filters combine, so the admin's name together with an action only the agent performed finds
  // nothing.
  EXPECT_TRUE(Actions(PanelPage(admin, "/Admin_audit.asp?who=admin&what=t-agent")).empty());
  // Here account selects the target, bob, while who selects the actor.
  EXPECT_EQ(Actions(PanelPage(admin, "/Admin_audit.asp?account=bob&who=agent1")), std::vector<std::string>{"t-agent"});
  // Both dates are inclusive. The row is from 10:00, so an end date that stopped at midnight would
  // miss it.
  EXPECT_EQ(Actions(PanelPage(admin, "/Admin_audit.asp?from=2020-03-04&to=2020-03-04")),
            std::vector<std::string>{"t-old"});
  // The ranges on either side, starting the day after and ending the day before, must both leave
  // the row out.
  EXPECT_TRUE(Actions(PanelPage(admin, "/Admin_audit.asp?from=2020-03-05&to=2020-03-10")).empty());
  EXPECT_TRUE(Actions(PanelPage(admin, "/Admin_audit.asp?from=2020-03-01&to=2020-03-03")).empty());
}

TEST_P(AuditPage, LoginsBookingsDomainsGenerationFilesAndSettingsWriteTheirRows) {
  EXPECT_TRUE(LoginAs("anna", "wrong").empty());
  // Nobody is logged in after a wrong password, so the actor is 0 and the account that was tried
  // becomes the target.
  EXPECT_EQ(Rows("login_failed", 0, 3), 1);
  const std::string anna = LoginAs("anna", "anna123");
  EXPECT_EQ(Rows("login", 3, 3), 1);
  ASSERT_EQ(PostForm(anna, "/CreateWebSite.asp", "go=1&c=1&js=1").first, 200);
  EXPECT_EQ(Rows("generate", 3, 3), 1);
  auto [bind_status, bound] = PostForm(anna, "/Admin_domain.asp?id=3", "action=bind&site=3&kind=0&name=www.anna.example");
  ASSERT_NE(bound.find("id=\"done\""), std::string::npos) << bound;
  EXPECT_EQ(Rows("domain", 3, 3), 1);
  // The file is written first because PostForm loads the editor's form for about.htm to take its
  // token before it posts the new content.
  WriteAll(www() / "Home" / "anna" / "about.htm", "<p>about</p>");
  auto [edit_status, edited] =
      PostForm(anna, "/Admin_Editor.asp", "file=about.htm&content=hello", "/Admin_Editor.asp?file=about.htm");
  EXPECT_EQ(edit_status, 200) << edited;
  EXPECT_EQ(Rows("file_edit", 3, 3), 1) << edited;

  const std::string admin = LoginAs("admin", "admin123");
  // PostForm sends the fields unchanged, so selType is already percent-encoded here. The form is
  // read from the path without action=save.
  auto [book_status, booked] =
      PostForm(admin, "/Admin_bankadd.asp?action=save", "selType=%C8%EB%D5%CB&selMember=3&txtMoney=12.5&txtNote=x",
               "/Admin_bankadd.asp");
  EXPECT_EQ(book_status, 200);
  EXPECT_EQ(Rows("booking", 1, 3), 1) << booked;
  // The pattern allows other text around the amount, and trailing zeros such as 12.50.
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from audit_log where al_action='booking' and al_after like '%12.5%'").ToLong(),
            1);
  PostForm(admin, "/Admin_system1.asp", "title=My+sites");
  // Settings belong to no account, so the target is 0.
  EXPECT_EQ(Rows("settings", 1, 0), 1);
  const std::string page = PanelPage(admin, "/Admin_audit.asp");
  for (const char* action : {"login_failed", "login", "generate", "domain", "booking", "settings"}) {
    // The closing quote is part of the search, otherwise login would also be found inside
    // login_failed.
    EXPECT_NE(page.find(std::string("data-action=\"") + action + "\""), std::string::npos) << action;
  }
}

// The agent's price page stores the price as typed, exactly, on either database (a script's number
// once reached the server's MONEY column ten thousand times too large), with its audit row.
TEST_P(AuditPage, AMembersPriceIsStoredExactlyWithItsAuditRow) {
  OpenDb()->Execute("update member set m_webprice=? where id=2", {Variant(*Money::Parse("100"))});
  const std::string agent = LoginAs("agent1", "agent123");
  ASSERT_FALSE(agent.empty()) << Log();
  auto [status, page] = PostForm(agent, "/Admin_userinfo.asp?id=3", "price=456.7891", "/Admin_userinfo.asp?id=3");
  EXPECT_EQ(status, 200) << page;
  // The price has four decimals and is compared as a currency value, so rounding to cents or a
  // detour through an inexact number would show.
  EXPECT_EQ(OpenDb()->Scalar("select m_webprice from member where id=3").ToCurrency(), *Money::Parse("456.7891"));
  EXPECT_EQ(Rows("price", 2, 3), 1);
  // This query names only the action, so it relies on the single price row counted above.
  EXPECT_EQ(OpenDb()->Scalar("select al_after from audit_log where al_action='price'").TextOrEmpty(), "price=456.7891");
}

// SetUp reads the parameter to choose the database, and BackendName turns it into the test's
// suffix, as in Backends/AuditPage.FiltersAndPaging/sqlite.
INSTANTIATE_TEST_SUITE_P(Backends, AuditPage, ::testing::Values("sqlite", "postgresql"), BackendName);

}  // namespace
}  // namespace velmora::testing
