/*
 * Checks how creating the admin_userco component, for a form posted with txtaction=lock, locks and
 * unlocks members. Each member has an m_lock flag in the database and may have a conn.asp in a
 * folder of the same name, which the action replaces with a copy of Home/close.asp or
 * Home/open.asp. The tests read both places, since either can change without the other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/error.h"
#include "framework/panel_id.h"
#include "tests/accounts/accounts_fixture.h"

namespace velmora::testing {
namespace {

class MemberLockTest : public AccountsTest {
 protected:
  // Carl starts locked but with the same NORMAL include as the active members, so a copy made for
  // him by mistake shows up.
  void SetUp() override {
    inst_.WriteFile("Home/close.asp", "CLOSED");
    inst_.WriteFile("Home/open.asp", "OPEN");
    for (const char* name : {"anna", "bob", "carl"}) {
      inst_.WriteFile(std::string("Home/") + name + "/conn.asp", "NORMAL");
    }
    anna_ = AddMember({.name = "anna"});
    bob_ = AddMember({.name = "bob"});
    carl_ = AddMember({.name = "carl", .lock = 1});
    dora_ = AddMember({.name = "dora"});  // no site folder
  }

  // Posts the member list's form to admin_userco.
  std::unique_ptr<Page> Post(const std::string& form) {
    auto page = inst_.PostPage("/admin_userco.asp", LoggedIn(1, "admin", 6), form);
    page->CreateObject("velmora.admin_userco");
    return page;
  }

  std::string Include(const std::string& name) { return inst_.ReadFile("Home/" + name + "/conn.asp"); }
  int Lock(int id) { return Field(id, "m_lock").ToLong(); }

  int anna_ = 0, bob_ = 0, carl_ = 0, dora_ = 0;
};

TEST_F(MemberLockTest, LocksListedActiveMembersWithSpacesAndEmptyItems) {
  // The field arrives three times and "+" decodes to a space, so ids come with blanks around them
  // and empty items between and after them.
  auto page = Post("txtaction=lock&isNotUse=" + std::to_string(anna_) + "&isNotUse=+" +
                   std::to_string(dora_) + ",,+&isNotUse=");
  EXPECT_EQ(page->response().Body(), "");
  EXPECT_EQ(Include("anna"), "CLOSED");
  EXPECT_EQ(Lock(anna_), 1);
  EXPECT_EQ(Lock(dora_), 1);  // no folder: no copy, but locked
  EXPECT_FALSE(std::filesystem::exists(inst_.web_root() / "Home" / "dora"));
  EXPECT_EQ(Include("bob"), "NORMAL");
  EXPECT_EQ(Lock(bob_), 0);
}

TEST_F(MemberLockTest, AlreadyLockedMemberInTheLockListIsLeftAlone) {
  Post("txtaction=lock&isNotUse=" + std::to_string(carl_));
  EXPECT_EQ(Include("carl"), "NORMAL");
  EXPECT_EQ(Lock(carl_), 1);
}

TEST_F(MemberLockTest, UnlocksListedLockedMembers) {
  // Bob is active, so OPEN in his folder would mean the unlock list was applied without looking at
  // m_lock.
  Post("txtaction=lock&txtUnlock=" + std::to_string(carl_) + ", " + std::to_string(bob_));
  EXPECT_EQ(Include("carl"), "OPEN");
  EXPECT_EQ(Lock(carl_), 0);
  EXPECT_EQ(Include("bob"), "NORMAL");  // was active: not in the unlock selection
}

// Locking has to run before unlocking. In the reverse order anna, still active, would be passed
// over by the unlock and then end as CLOSED with m_lock 1.
TEST_F(MemberLockTest, SameIdInBothListsEndsActiveWithTheNormalInclude) {
  std::string id = std::to_string(anna_);
  Post("txtaction=lock&isNotUse=" + id + "&txtUnlock=" + id);
  EXPECT_EQ(Include("anna"), "OPEN");
  EXPECT_EQ(Lock(anna_), 0);
}

TEST_F(MemberLockTest, OtherActionsChangeNothing) {
  for (const char* action : {"", "txtaction=unlock&", "txtaction=LOCK&"}) {
    SCOPED_TRACE(action);
    Post(std::string(action) + "isNotUse=" + std::to_string(anna_));
    EXPECT_EQ(Include("anna"), "NORMAL");
    EXPECT_EQ(Lock(anna_), 0);
  }
}

// Each form starts with anna's valid id, so both lists must be parsed whole before the first copy
// or update. A blank inside an item does not separate two ids, and 9999999999999 is too large for
// a 32-bit id.
TEST_F(MemberLockTest, ListWithANonIntegerItemIsRefusedBeforeAnyChange) {
  struct Case {
    std::string form;
  } cases[] = {
      {"txtaction=lock&isNotUse=" + std::to_string(anna_) + ",x"},
      {"txtaction=lock&isNotUse=" + std::to_string(anna_) + "&txtUnlock=1.5"},
      {"txtaction=lock&isNotUse=" + std::to_string(anna_) + "&txtUnlock=" + std::to_string(carl_) + " 7"},
      {"txtaction=lock&isNotUse=" + std::to_string(anna_) + ",9999999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    auto page = Post(c.form);
    EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, kInvalidIdMessage));
    EXPECT_EQ(Include("anna"), "NORMAL");
    EXPECT_EQ(Lock(anna_), 0);
    EXPECT_EQ(Lock(carl_), 1);
  }
}

// Joined to Home, ".." would reach the conn.asp of the web root and "." the one in Home itself.
// Only the file copy is skipped for such names; the flag is still set.
TEST_F(MemberLockTest, NamesLeavingTheMembersFolderAreNotFollowed) {
  inst_.WriteFile("Home/conn.asp", "HOME INCLUDE");
  int dotdot = AddMember({.name = ".."});
  int dot = AddMember({.name = "."});
  Post("txtaction=lock&isNotUse=" + std::to_string(dotdot) + "," + std::to_string(dot));
  EXPECT_EQ(inst_.ReadFile("conn.asp").find("strSQLServer") != std::string::npos, true);
  EXPECT_EQ(inst_.ReadFile("Home/conn.asp"), "HOME INCLUDE");
  EXPECT_EQ(Lock(dotdot), 1);
  EXPECT_EQ(Lock(dot), 1);
}

// Without close.asp the copy fails, and the member must not be left marked as locked while the old
// include is still in place.
TEST_F(MemberLockTest, FailingCopyReachesThePage) {
  std::filesystem::remove(inst_.web_root() / "Home" / "close.asp");
  EXPECT_THROW(Post("txtaction=lock&isNotUse=" + std::to_string(anna_)), Error);
  EXPECT_EQ(Lock(anna_), 0);
}

}  // namespace
}  // namespace velmora::testing
