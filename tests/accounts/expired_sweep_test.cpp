/*
 * Runs the sweep of expired members, which locks them ("close") or deletes them ("kill" and
 * "killbf"), and checks rows, site folders and the report it leaves. Sweep posts the page with the
 * action in the query; creating the component is what runs it, with no method call after. The
 * outcome is a redirect back to the page and two session values, which ExpectReport reads. The
 * files carry marker texts: a site's conn.asp starts as "NORMAL" and reads "CLOSED" once close.asp
 * was copied over it, so its content tells whether the sweep touched that site.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "accounts/account_messages.h"
#include "accounts/admin_userclose.h"
#include "framework/request_guards.h"
#include "tests/accounts/accounts_fixture.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

class ExpiredSweepTest : public AccountsTest {
 protected:
  void SetUp() override {
    inst_.WriteFile("Home/close.asp", "CLOSED");
    inst_.WriteFile("Home/open.asp", "OPEN");
  }

  // A member with a site folder, a website row and a menu row.
  int AddSite(const MemberSpec& m) {
    // Leaves one website row and one menu row, so SiteRows gives 2 for an untouched site and 0 for
    // a deleted one.
    int id = AddMember(m);
    inst_.WriteFile("Home/" + m.name + "/conn.asp", "NORMAL");
    inst_.WriteFile("Home/" + m.name + "/images/logo.gif", "GIF");
    db().Execute("insert into website (m_id) values (?)", {Variant(int32_t{id})});
    db().Execute("insert into menu (m_id, mn_name) values (?, 'home')", {Variant(int32_t{id})});
    return id;
  }

  std::unique_ptr<Page> Sweep(const std::string& cz, int user_code = 6,
                              const std::string& referer = "http://localhost/admin/Admin_index.asp") {
    std::vector<std::pair<std::string, std::string>> headers;
    // An empty referer means that the header is left out altogether, not sent empty.
    if (!referer.empty()) headers.emplace_back("Referer", referer);
    auto page = inst_.PostPage("/Admin_Userclose.asp?cz=" + cz, LoggedIn(1, "admin", user_code), "",
                                std::move(headers));
    page->CreateObject("velmora.Admin_userclose");
    return page;
  }

  // The sweep came back to its page with its message in the session; returns the names it reported.
  std::string ExpectReport(Page& page, const std::string& cz, const char* message) {
    // The report names one member to a line. Where editions were deleted with a member, they
    // follow it on the same line after tabs.
    EXPECT_EQ(page.response().RedirectLocation(), "Admin_userclose.asp?done=" + cz);
    EXPECT_EQ(page.session().Get(kSweepMessageKey).TextOrEmpty(), message);
    return page.session().Get(kSweptMembersKey).TextOrEmpty();
  }

  bool HasSite(const std::string& name) { return fs::exists(inst_.web_root() / "Home" / name); }
  bool Exists(int id) { return Count("select count(*) from member where id=?", {Variant(int32_t{id})}) == 1; }
  int64_t SiteRows(int id) {
    return Count("select count(*) from website where m_id=?", {Variant(int32_t{id})}) +
           Count("select count(*) from menu where m_id=?", {Variant(int32_t{id})});
  }
};

TEST_F(ExpiredSweepTest, CloseLocksEveryExpiredActiveMember) {
  int anna = AddSite({.name = "anna", .expire_days = -1});
  int bob = AddSite({.name = "bob", .expire_days = 1});
  // Without a folder there is no conn.asp to replace, but the lock in the database must be set all
  // the same.
  int carl = AddMember({.name = "carl", .expire_days = -3});  // no site folder
  auto page = Sweep("close");

  EXPECT_EQ(ExpectReport(*page, "close", kExpiredLockedMessage), "anna\ncarl");
  EXPECT_EQ(inst_.ReadFile("Home/anna/conn.asp"), "CLOSED");
  EXPECT_EQ(Field(anna, "m_lock").ToLong(), 1);
  EXPECT_EQ(Field(carl, "m_lock").ToLong(), 1);
  EXPECT_EQ(inst_.ReadFile("Home/bob/conn.asp"), "NORMAL");
  EXPECT_EQ(Field(bob, "m_lock").ToLong(), 0);
}

TEST_F(ExpiredSweepTest, CloseWithoutCandidatesStillReports) {
  int bob = AddSite({.name = "bob", .expire_days = 1});
  // carl has expired but is locked already. His conn.asp keeps its text, which shows that the
  // sweep passes over locked members and does not close them again.
  int carl = AddSite({.name = "carl", .lock = 1, .expire_days = -5});
  auto page = Sweep("close");
  ExpectReport(*page, "close", kExpiredLockedMessage);
  EXPECT_EQ(inst_.ReadFile("Home/bob/conn.asp"), "NORMAL");
  EXPECT_EQ(inst_.ReadFile("Home/carl/conn.asp"), "NORMAL");
  EXPECT_EQ(Field(bob, "m_lock").ToLong(), 0);
  EXPECT_EQ(Field(carl, "m_lock").ToLong(), 1);
}

TEST_F(ExpiredSweepTest, CloseGoesOnWhenTheCopyFails) {
  // Without the template the copy has nothing to read. The site file stays as it was, but the
  // member is still locked and the sweep still reports.
  fs::remove(inst_.web_root() / "Home" / "close.asp");
  int anna = AddSite({.name = "anna", .expire_days = -1});
  auto page = Sweep("close");
  ExpectReport(*page, "close", kExpiredLockedMessage);
  EXPECT_EQ(inst_.ReadFile("Home/anna/conn.asp"), "NORMAL");
  EXPECT_EQ(Field(anna, "m_lock").ToLong(), 1);
}

// Only anna is both expired and locked. Her editions go with her whatever their own term and lock,
// and so does the folder anna_Kor, which has no account and is therefore not named in the report.
// annabel shares the first letters but not the underscore, and stays.
TEST_F(ExpiredSweepTest, KillDeletesExpiredLockedMembersWithTheirLanguageEditions) {
  int anna = AddSite({.name = "anna", .lock = 1, .expire_days = -2});
  int anna_eng = AddSite({.name = "anna_Eng", .expire_days = 200});  // neither expired nor locked
  int anna_big5 = AddMember({.name = "anna_Big5", .expire_days = 200});
  inst_.WriteFile("Home/anna_Kor/index.htm", "folder without account");
  int bob = AddSite({.name = "bob", .lock = 1, .expire_days = 3});  // locked, not expired
  int carl = AddSite({.name = "carl", .expire_days = -3});          // expired, not locked
  int annabel = AddSite({.name = "annabel", .lock = 1, .expire_days = 50});
  auto page = Sweep("kill");

  // The member's line names the editions deleted with it.
  EXPECT_EQ(ExpectReport(*page, "kill", kExpiredDeletedMessage), "anna\tanna_Eng\tanna_Big5");
  for (int id : {anna, anna_eng, anna_big5}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(Exists(id));
    EXPECT_EQ(SiteRows(id), 0);
  }
  EXPECT_FALSE(HasSite("anna"));
  EXPECT_FALSE(HasSite("anna_Eng"));
  EXPECT_FALSE(HasSite("anna_Kor"));
  for (int id : {bob, carl, annabel}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(Exists(id));
    EXPECT_EQ(SiteRows(id), 2);
  }
  EXPECT_TRUE(HasSite("bob"));
  EXPECT_TRUE(HasSite("carl"));
  EXPECT_TRUE(HasSite("annabel"));
}

TEST_F(ExpiredSweepTest, KillWithoutCandidatesStillReports) {
  int bob = AddSite({.name = "bob", .lock = 1, .expire_days = 3});
  auto page = Sweep("kill");
  ExpectReport(*page, "kill", kExpiredDeletedMessage);
  EXPECT_TRUE(Exists(bob));
  EXPECT_TRUE(HasSite("bob"));
}

// The limit lies between the two locked members: 31 days past the end is deleted, 30 days is kept.
// Being long past is not enough without the lock, as the third row shows.
TEST_F(ExpiredSweepTest, KillbfDeletesOnlyMembersMoreThanThirtyDaysPastExpiry) {
  int old = AddSite({.name = "old", .lock = 1, .expire_days = -31});
  int recent = AddSite({.name = "recent", .lock = 1, .expire_days = -30});
  int active = AddSite({.name = "active", .expire_days = -40});  // not locked
  auto page = Sweep("killbf");
  ExpectReport(*page, "killbf", kExpiredDeletedMessage);
  EXPECT_FALSE(Exists(old));
  EXPECT_FALSE(HasSite("old"));
  EXPECT_TRUE(Exists(recent));
  EXPECT_TRUE(HasSite("recent"));
  EXPECT_TRUE(Exists(active));
}

// As folder names below Home, ".." and "x/../.." lead to the web root and the empty name to Home
// itself. The accounts are deleted, but no folder is removed for them; the files in the root and
// in Home show this.
TEST_F(ExpiredSweepTest, NamesLeavingTheMembersFolderAreNotFollowed) {
  int dotdot = AddMember({.name = "..", .lock = 1, .expire_days = -2});
  int empty = AddMember({.name = "", .lock = 1, .expire_days = -2});
  int slash = AddMember({.name = "x/../..", .lock = 1, .expire_days = -2});
  inst_.WriteFile("Home/keep.htm", "keep");
  auto page = Sweep("kill");
  ExpectReport(*page, "kill", kExpiredDeletedMessage);
  EXPECT_TRUE(fs::exists(inst_.web_root() / "conn.asp"));
  EXPECT_TRUE(fs::exists(inst_.web_root() / "Home" / "keep.htm"));
  EXPECT_FALSE(Exists(dotdot));
  EXPECT_FALSE(Exists(empty));
  EXPECT_FALSE(Exists(slash));
}

TEST_F(ExpiredSweepTest, GuardsRefuseBeforeAnyChange) {
  struct Case {
    const char* label;
    int user_code;
    std::string referer;
    const char* message;
  } cases[] = {
      {"no referer", 6, "", kRefererMessage},
      {"other host", 6, "http://evil.example.com/Admin_index.asp", kRefererMessage},
      {"secure scheme", 6, "https://localhost/Admin_index.asp", kRefererMessage},
      {"level 5", 5, "http://localhost/admin/Admin_index.asp", kLevelTooLowMessage},
  };
  // The two rows are candidates for the three actions: anna, locked and 40 days past, for kill and
  // killbf, and bob, not locked, for close. If a guard let an action through, one of the checks
  // below would see it.
  int anna = AddSite({.name = "anna", .lock = 1, .expire_days = -40});
  int bob = AddSite({.name = "bob", .expire_days = -40});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* cz : {"close", "kill", "killbf"}) {
      // The first three cases have the right level and a wrong referer, the last a right referer
      // and level 5, so each message can come from one guard only. An https referer is refused
      // even for the same host.
      auto page = Sweep(cz, c.user_code, c.referer);
      EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, c.message));
    }
    EXPECT_TRUE(Exists(anna));
    EXPECT_TRUE(HasSite("anna"));
    EXPECT_EQ(Field(bob, "m_lock").ToLong(), 0);
    EXPECT_EQ(inst_.ReadFile("Home/bob/conn.asp"), "NORMAL");
  }
}

TEST_F(ExpiredSweepTest, OtherValuesDoNothing) {
  int anna = AddSite({.name = "anna", .lock = 1, .expire_days = -40});
  // The action is compared with case, so "CLOSE" is not "close". An unknown action neither
  // redirects nor ends the page, and anna, whom kill would delete, remains.
  for (const char* cz : {"", "CLOSE", "remove"}) {
    SCOPED_TRACE(cz);
    auto page = Sweep(cz);
    EXPECT_FALSE(page->response().ended());
    EXPECT_TRUE(Exists(anna));
  }
}

}  // namespace
}  // namespace velmora::testing
