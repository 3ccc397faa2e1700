// The business's days on the system settings page over real HTTP, on both databases: the
// administrator stores them (one audit row, old → new), the page shows the values in effect and
// where they come from, an agent or a member is refused, and a value out of form is refused with its
// message while nothing is stored.
#include <string>

#include "tests/server/backend_demo_server.h"

namespace velmora::testing {
namespace {

class BusinessDaysPage : public BackendDemoServer {
 protected:
  int64_t StoredRows() { return OpenDb()->Scalar("select count(*) from business_setting").ToLong(); }
  std::string Stored(const char* name) {
    return OpenDb()
        ->Scalar("select bs_value from business_setting where bs_name=?", {Variant(name)})
        .TextOrEmpty();
  }
  // The text shown as in effect for a setting, and where it comes from.
  static std::string Effective(const std::string& page, const std::string& name) {
    const std::string start = "<span id=\"" + name + "-effective\">";
    const size_t at = page.find(start);
    if (at == std::string::npos) return "(none)";
    const size_t end = page.find("</span>", at);
    const size_t source = page.find("（", end);
    return page.substr(at + start.size(), end - at - start.size()) + " " +
           page.substr(source, page.find("）", source) + 3 - source);
  }
};

TEST_P(BusinessDaysPage, TheAdministratorSetsTheDaysOthersAreRefused) {
  const std::string days = "form=days&reminder_days=14%2C+3&grace_days=5&retention_days=60&archive_days=120";
  struct Case {
    const char* who;
    const char* password;
    const char* form_path;  // a page of the account's that carries its token
    bool allowed;
  } cases[] = {
      {"agent1", "agent123", "/Admin_User.asp", false},
      {"anna", "anna123", "/index.asp", false},
      {"admin", "admin123", "/Admin_system1.asp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    const std::string cookie = LoginAs(c.who, c.password);
    auto [status, body] = PostForm(cookie, "/Admin_system1.asp", days, c.form_path);
    if (!c.allowed) {
      EXPECT_NE(body.find("您的账号无权使用本页。"), std::string::npos) << status << body;
      EXPECT_EQ(StoredRows(), 0);
      continue;
    }
    ASSERT_EQ(status, 302) << body;
    EXPECT_EQ(body.rfind("Admin_system1.asp?msg=", 0), 0u) << body;
    EXPECT_EQ(Stored("reminder_days"), "14, 3");
    EXPECT_EQ(Stored("grace_days"), "5");
    EXPECT_EQ(Stored("retention_days"), "60");
    EXPECT_EQ(Stored("archive_days"), "120");
    const std::string page = PanelPage(cookie, "/Admin_system1.asp");
    EXPECT_EQ(Effective(page, "reminder_days"), "14, 3 （本页设置）") << page;
    EXPECT_EQ(Effective(page, "grace_days"), "5 （本页设置）");
    EXPECT_NE(page.find("id=\"grace_days\" size=\"12\" value=\"5\""), std::string::npos) << page;
  }
  auto db = OpenDb();
  EXPECT_EQ(db->Scalar("select count(*) from audit_log where al_action='settings' and al_actor=1").ToLong(),
            1);
  EXPECT_EQ(
      db->Scalar("select al_before from audit_log where al_action='settings'").TextOrEmpty(),
      "reminder_days=30, 7, 1 (velmora.conf) grace_days=0 (velmora.conf) retention_days=30 (velmora.conf) "
      "archive_days=90 (velmora.conf)");
  EXPECT_EQ(db->Scalar("select al_after from audit_log where al_action='settings'").TextOrEmpty(),
            "reminder_days=14, 3 grace_days=5 retention_days=60 archive_days=120");
}

TEST_P(BusinessDaysPage, ValuesOutOfFormAreRefusedAndNothingIsStored) {
  const std::string admin = LoginAs("admin", "admin123");
  ASSERT_EQ(PostForm(admin, "/Admin_system1.asp", "form=days&grace_days=2").first, 302);
  struct Case {
    const char* fields;
    const char* message;
  } cases[] = {
      {"grace_days=-1", "宽限天数须是 0 到 365 之间的整数。"},
      {"grace_days=3.5", "宽限天数须是 0 到 365 之间的整数。"},
      {"grace_days=366", "宽限天数须是 0 到 365 之间的整数。"},
      {"grace_days=%C8%FD", "宽限天数须是 0 到 365 之间的整数。"},
      {"retention_days=3651", "封闭后保留天数须是 0 到 3650 之间的整数。"},
      {"archive_days=0", "存档保存天数须是 1 到 3650 之间的整数。"},
      {"reminder_days=30%2C+30", "提醒天数须是 1 到 365 之间互不相同的整数"},
      {"reminder_days=7%2C+0", "提醒天数须是 1 到 365 之间互不相同的整数"},
      {"reminder_days=7%2Cx", "提醒天数须是 1 到 365 之间互不相同的整数"},
      {"reminder_days=1+2+3+4+5+6+7+8+9+10+11", "提醒天数须是 1 到 365 之间互不相同的整数"},
      // One bad value refuses the whole form: the good ones beside it are not stored either.
      {"reminder_days=20&grace_days=9&archive_days=abc", "存档保存天数须是 1 到 3650 之间的整数。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    auto [status, body] = PostForm(admin, "/Admin_system1.asp", std::string("form=days&") + c.fields);
    EXPECT_EQ(status, 200);
    EXPECT_NE(body.find(c.message), std::string::npos) << body;
    EXPECT_EQ(StoredRows(), 1);
    EXPECT_EQ(Stored("grace_days"), "2");
  }
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from audit_log where al_action='settings'").ToLong(), 1);
}

TEST_P(BusinessDaysPage, AnEmptyFieldFallsBackToTheConfiguration) {
  const std::string admin = LoginAs("admin", "admin123");
  std::string page = PanelPage(admin, "/Admin_system1.asp");
  EXPECT_EQ(Effective(page, "reminder_days"), "30, 7, 1 （来自 velmora.conf）") << page;
  EXPECT_EQ(Effective(page, "retention_days"), "30 （来自 velmora.conf）");
  ASSERT_EQ(PostForm(admin, "/Admin_system1.asp", "form=days&reminder_days=1%A3%AC7&retention_days=45").first,
            302);
  page = PanelPage(admin, "/Admin_system1.asp");
  EXPECT_EQ(Effective(page, "reminder_days"), "7, 1 （本页设置）") << page;
  EXPECT_EQ(Effective(page, "retention_days"), "45 （本页设置）");
  // Saved again with retention left empty: velmora.conf's counts again; the same stages change nothing.
  ASSERT_EQ(PostForm(admin, "/Admin_system1.asp", "form=days&reminder_days=7%2C1&retention_days=").first,
            302);
  page = PanelPage(admin, "/Admin_system1.asp");
  EXPECT_EQ(Effective(page, "retention_days"), "30 （来自 velmora.conf）") << page;
  EXPECT_EQ(Stored("retention_days"), "");
  EXPECT_EQ(StoredRows(), 1);
  // A setting that the form does not carry stays as it is.
  ASSERT_EQ(PostForm(admin, "/Admin_system1.asp", "form=days&grace_days=4").first, 302);
  EXPECT_EQ(Stored("reminder_days"), "7, 1");
  EXPECT_EQ(Stored("grace_days"), "4");
  auto db = OpenDb();
  EXPECT_EQ(db->Scalar("select count(*) from audit_log where al_action='settings'").ToLong(), 3);
  EXPECT_EQ(
      db->Scalar(
            "select count(*) from audit_log where al_action='settings' and al_before='retention_days=45' "
            "and al_after='retention_days=30 (velmora.conf)'")
          .ToLong(),
      1);
}

INSTANTIATE_TEST_SUITE_P(Backends, BusinessDaysPage, ::testing::Values("sqlite", "postgresql"), BackendName);

}  // namespace
}  // namespace velmora::testing
