/*
 * Checks the reminder box that the administrator's start page writes, and the redirect after the
 * system settings are saved. The box tests arrange member rows relative to the database clock,
 * create the component on a page and compare the whole response body with the text Box builds. The
 * settings test stands apart and sets up its own installation.
 */
#include <gtest/gtest.h>

#include <string>

#include "accounts/account_messages.h"
#include "tests/accounts/accounts_fixture.h"

namespace velmora::testing {
namespace {

class AdminNoticesTest : public AccountsTest {
 protected:
  std::string Notices(int user_code) {
    auto page = inst_.BeginPage("/Admin_index.asp", LoggedIn(1, "admin", user_code));
    page->CreateObject("velmora.Admin_manager");
    return page->response().Body();
  }

  // Must match the component's output byte for byte, with its odd spacing and line ends, since the
  // tests compare entire bodies.
  static std::string Box(int trial, int expired) {
    return "<UL type=square> <font color=red>系统提醒：</font>\r\n"
           "<LI>最新7日试用期未封杀用户<font color=red> " +
           std::to_string(trial) +
           "</font>个，请<a href=Admin_User.asp?state=试用用户&type=3>查看</a>具体进行操作。</LI>\r\n"
           "<LI>\r\n"
           " 过期未封杀用户<font color=red>" +
           std::to_string(expired) +
           "</font>个,查看全部<a href=Admin_user.asp?state=到期用户&type=14>过期未封杀用户</a>。  "
           "<a href=Admin_Userclose.asp?cz=close onClick=return   confirm('确认封杀全部过期用户吗');>"
           "封杀全部过期用户</a></LI> \r\n"
           "\r\n";
  }

  // A member registered `registered` days ago whose term ends seven days later, plus `extra_seconds`.
  int AddTrial(const std::string& name, int registered, int extra_seconds, const std::string& money = "0") {
    // With registered = 6 the term ends one day from now, with 8 it ended yesterday. The seconds
    // allow a term just off seven days, which the whole-day fields of MemberSpec cannot express.
    int id = AddMember({.name = name, .money = money});
    db().Execute(
        "update member set m_regdate=dateadd(d, ?, getdate()), "
        "m_expire=dateadd(s, ?, dateadd(d, 7, dateadd(d, ?, getdate()))) where id=?",
        {Variant(int32_t{-registered}), Variant(int32_t{extra_seconds}), Variant(int32_t{-registered}),
         Variant(int32_t{id})});
    return id;
  }
};

TEST_F(AdminNoticesTest, OnlyTheSystemAdministratorSeesTheBox) {
  // 5 and 7 are the neighbours of 6, so a higher code does not open the box either.
  for (int code : {0, 5, 7}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Notices(code), "");
  }
  // With no member rows the box still appears, with both counts at zero.
  EXPECT_EQ(Notices(6), Box(0, 0));
}

TEST_F(AdminNoticesTest, CountsTrialAndExpiredActiveMembers) {
  AddTrial("trial", 6, 0);               // term ends tomorrow, exactly seven days after registration
  AddTrial("paid_trial", 6, 0, "0.01");  // has money: not a trial
  AddTrial("late_by_a_second", 6, 1);    // not exactly seven days
  AddTrial("ended_trial", 8, 0);         // term ended: expired, not a trial
  AddMember({.name = "expired", .expire_days = -2});
  AddMember({.name = "expired_locked", .lock = 1, .expire_days = -2});
  int locked_trial = AddTrial("locked_trial", 6, 0);
  db().Execute("update member set m_lock=1 where id=?", {Variant(int32_t{locked_trial})});
  // The one trial is "trial"; the two expired are "ended_trial" and "expired". Locked members
  // enter neither count.
  EXPECT_EQ(Notices(6), Box(1, 2));
}

// Uses no fixture, so it registers the account classes itself. The session carries no login.
TEST(SettingsSaved, RedirectsToTheSamePageWithTheMessage) {
  TestInstallation inst;
  inst.registry().AddLibrary("velmora", [](ClassTable* table) { RegisterAccountsClasses(*table); });
  auto page = inst.BeginPage("/Admin_system.asp", inst.host().NewSession());
  page->CreateObject("velmora.Admin_system1");
  EXPECT_TRUE(page->response().ended());
  // An address that starts with "?" keeps the browser on the same page and replaces just the
  // query.
  EXPECT_EQ(page->response().RedirectLocation(), "?msg=系统配置修改成功！");
}

}  // namespace
}  // namespace velmora::testing
