/*
 * Runs the daily job against a test installation with a real database, member folders and a local
 * SMTP listener, and checks its reminders, renewals, locks, deletions, archives, restores and
 * summaries. Add creates members with their rows and files, Run calls a method of velmora.DailyRun
 * on a fresh page, and the checks then read the database, the folders and the mails. Only these
 * carry state from one run to the next within a test. Settings of the installation must be changed
 * before the host is first used, and a mail taken from the listener is gone for later readers.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "accounts/accounts_classes.h"
#include "accounts/auto_bank.h"
#include "accounts/member_archive.h"
#include "daily/daily_classes.h"
#include "platform/money.h"
#include "platform/password_hash.h"
#include "tests/support/test_installation.h"
#include "tests/tools/smtp_listener.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// The tests name only the fields that matter to them; designated initializers must follow the
// order of declaration. The defaults give a member that is unlocked, ends in 100 days, and has no
// agent and no address.
struct Member {
  std::string name;
  int expire_days = 100;  // m_expire = now + expire_days (database clock)
  int lock = 0;
  int lock_days = 0;      // m_lockdate = now - lock_days, when locked
  // Decimal text, parsed into Money by Add, as is price.
  std::string money = "0";
  std::string price = "0";
  // The id of the agent's own member row; 0 for none.
  int agent = 0;
  std::string email = "";
  // 1 lets the run renew the member from its balance when the term ends.
  int autorenew = 0;
};

class DailyRunTest : public ::testing::Test {
 protected:
  DailyRunTest() {
    // Both sets of classes go under the one library name, as the tests create velmora.DailyRun and
    // also the administrator's page class velmora.admin_userinfo1.
    inst_.registry().AddLibrary("velmora", [](ClassTable* table) {
      RegisterAccountsClasses(*table);
      RegisterDailyClasses(*table);
    });
    // Contents that can be told apart: the conn.asp of a member the run locks must read CLOSED
    // afterwards, while Add writes NORMAL.
    inst_.WriteFile("Home/close.asp", "CLOSED");
    inst_.WriteFile("Home/open.asp", "OPEN");
    // A reference into the installation, so these assignments change its settings directly and the
    // run's mails go to the listener.
    MailSettings& mail = inst_.installation().mail;
    mail.sender = "service@velmora.example";
    mail.server = smtp_.server();
  }

  Connection& db() { return inst_.db(); }

  // Creates a member with everything the run works on and returns its id. The end lies one hour
  // after the full days: expire_days 0 ends an hour from now and is still running, -1 ended 23
  // hours ago. The password is the name followed by "-pw".
  int Add(const Member& m) {
    // The last value is either a number of days for dateadd or a plain null, so both forms of the
    // statement take the same ten parameters. The days of the lock are passed negative, to count
    // back from now.
    db().Execute(
        "insert into member (m_name, m_password, m_money, m_lock, m_AgentName, m_webprice, m_regdate, m_expire, "
        "m_email, m_autorenew, m_lockdate) values (?, ?, ?, ?, ?, ?, dateadd(d, -400, getdate()), "
        "dateadd(hh, 1, dateadd(d, ?, getdate())), ?, ?, " +
            std::string(m.lock ? "dateadd(d, ?, getdate())" : "?") + ")",
        {Variant(m.name), Variant(HashPassword(m.name + "-pw")), Variant(Money::Parse(m.money).value()),
         Variant(int32_t{m.lock}), Variant(int32_t{m.agent}), Variant(Money::Parse(m.price).value()),
         Variant(int32_t{m.expire_days}), Variant(m.email), Variant(int32_t{m.autorenew}),
         m.lock ? Variant(int32_t{-m.lock_days}) : Variant::Null()});
    // The id is looked up by name, so a name may be used only once in a test.
    int id = db().Scalar("select id from member where m_name=?", {Variant(m.name)}).ToLong();
    inst_.WriteFile("Home/" + m.name + "/conn.asp", "NORMAL");
    inst_.WriteFile("Home/" + m.name + "/index.htm", "<p>" + m.name + " 的网站</p>");
    // With these two every member has three rows: its own, a website and a menu. The snapshots
    // below count on that.
    db().Execute("insert into website (m_id, w_Title) values (?, ?)", {Variant(int32_t{id}), Variant(m.name)});
    db().Execute("insert into menu (m_id, mn_name) values (?, 'home')", {Variant(int32_t{id})});
    return id;
  }

  // A session without a member behind it: user ID 0 and the name daily-run, but user code 6, the
  // same as the administrator's session in the renewal test.
  std::shared_ptr<Session> DailySession() {
    auto session = inst_.host().NewSession();
    session->Set("UserID", Variant(int32_t{0}));
    session->Set("UserName", Variant("daily-run"));
    session->Set("UserCode", Variant(int16_t{6}));
    return session;
  }

  // Runs the daily run on a page of its own; returns its report.
  std::string Run(const char* method = "Run", Args args = {}) {
    // Page and session are new for each call, so a second run can know of the first only through
    // what that left in the database and the folders.
    auto page = inst_.PostPage("/DailyRun.asp", DailySession());
    auto run = page->CreateObject("velmora.DailyRun");
    // For Run this is the report of what was done. For the backup and restore methods an empty
    // text means success and anything else is the reason for the refusal.
    std::string report = run->Invoke(method, args).TextOrEmpty();
    EXPECT_EQ(page->response().RedirectLocation(), "") << report;
    page->End();
    return report;
  }

  // The sessions the listener received, by recipient: subjects.
  std::map<std::string, std::vector<std::string>> Mails() {
    std::map<std::string, std::vector<std::string>> mails;
    while (true) {
      std::optional<SmtpSession> s = smtp_.WaitForSession(std::chrono::milliseconds(500));
      if (!s) break;
      std::string subject = DecodeHeaderWords(HeaderValue(s->data, "Subject"), inst_.installation().code_page);
      // A mail to several recipients is entered under each of them.
      for (const std::string& to : s->rcpt_to) mails[to].push_back(subject);
    }
    return mails;
  }

  // Runs a query that gives a single number.
  int64_t Count(const std::string& sql, std::vector<Variant> params = {}) { return db().Scalar(sql, params).ToLong(); }
  // Asks for the row's value directly, so the tests make sure with Exists that the member is still
  // there.
  int64_t Lock(int id) { return Count("select m_lock from member where id=?", {Variant(int32_t{id})}); }
  bool Exists(int id) { return Count("select count(*) from member where id=?", {Variant(int32_t{id})}) == 1; }

  // Declared before the installation, so it is created first and destroyed last: the listener is
  // there for as long as the installation is.
  SmtpListener smtp_;
  TestInstallation inst_;
};

// Each member stands at another point: d31 is not due yet, d8 is due, d2 has had its mail for
// stage 7, d0 is on its last day and nomail is due but has no address.
TEST_F(DailyRunTest, RemindersGoOutOncePerStageAlsoWhenRunTwiceOrAfterACrash) {
  Add({.name = "d31", .expire_days = 31, .email = "d31@example.com"});
  Add({.name = "d8", .expire_days = 8, .email = "d8@example.com"});
  int d2 = Add({.name = "d2", .expire_days = 2, .email = "d2@example.com"});
  Add({.name = "d0", .expire_days = 0, .email = "d0@example.com"});
  Add({.name = "nomail", .expire_days = 2});
  // A run that died half-way: it sent d2's reminder and still holds a lease that has run out.
  db().Execute("insert into daily_done (dd_kind, dd_member, dd_term, dd_stage, dd_name, dd_time) "
               "select 'remind', id, m_expire, 7, m_name, getdate() from member where id=?",
               {Variant(int32_t{d2})});
  // The lease ended a minute ago, so the new run has to take it over although the dead holder
  // never gave it back.
  db().Execute("insert into daily_lease (dl_name, dl_holder, dl_until) values ('daily', 'dead', dateadd(mi, -1, getdate()))");

  std::string report = Run();
  std::map<std::string, std::vector<std::string>> mails = Mails();
  // Only d8 and d0: d31 is too early, d2 is already recorded as done, and nomail cannot be
  // reached.
  EXPECT_EQ(mails.size(), 2u) << report;
  EXPECT_EQ(mails["<d8@example.com>"], std::vector<std::string>{"您的网站将在8天后到期"});
  EXPECT_EQ(mails["<d0@example.com>"], std::vector<std::string>{"您的网站将在0天后到期"});
  // The row put in by hand for d2 and one each for d8 and d0; nomail leaves none.
  EXPECT_EQ(Count("select count(*) from daily_done where dd_kind='remind'"), 3);

  Run();
  EXPECT_TRUE(Mails().empty());
  // Days later the next stage is due, once.
  db().Execute("update member set m_expire=dateadd(d, -3, m_expire) where m_name in ('d8', 'd31')");
  // A done row carries the end it was written for, as the insert above shows with m_expire as
  // dd_term. It has to move along with the member's end, or it would speak of a term the member no
  // longer has. The members themselves grow three days older: 8 becomes 5 and 31 becomes 28.
  db().Execute("update daily_done set dd_term=(select m_expire from member where id=dd_member) "
               "where dd_member in (select id from member where m_name in ('d8', 'd31'))");
  Run();
  mails = Mails();
  EXPECT_EQ(mails["<d8@example.com>"], std::vector<std::string>{"您的网站将在5天后到期"});
  EXPECT_EQ(mails["<d31@example.com>"], std::vector<std::string>{"您的网站将在28天后到期"});
  // d2 and d0 were not moved, so they get nothing new.
  EXPECT_EQ(mails.size(), 2u);
}

TEST_F(DailyRunTest, TheReminderTextIsTheInstallationsFileInItsCodePage) {
  // The text lies in a mail folder beside the web root, not inside it.
  const fs::path file = inst_.web_root().parent_path() / "mail" / "reminder.txt";
  fs::create_directories(file.parent_path());
  // The file is written in the installation's code page, not in UTF-8, as an administrator's
  // editor would save it. The stream is a temporary, so the file is closed before the run reads
  // it.
  std::ofstream(file, std::ios::binary) << inst_.installation().code_page.Encode(
      "Subject: {name} 续费提醒\r\n\r\n{name}：到期 {end}，年费 {price} 元，余额 {balance} 元。\r\n");
  Add({.name = "anna", .expire_days = 6, .money = "12.5", .price = "100", .email = "anna@example.com"});
  Run();
  std::optional<SmtpSession> mail = smtp_.WaitForSession();
  // Stops the test here if no mail came, as the lines below use its content.
  ASSERT_TRUE(mail);
  EXPECT_EQ(DecodeHeaderWords(HeaderValue(mail->data, "Subject"), inst_.installation().code_page), "anna 续费提醒");
  const std::string body = DecodeBody(mail->data, inst_.installation().code_page);
  // The amounts appear without padding zeros, 12.5 and not 12.50. The date is left out of the
  // comparison because it depends on the day of the test.
  EXPECT_NE(body.find("年费 100 元，余额 12.5 元"), std::string::npos) << body;
}

// Two ways to the same booking: anna is renewed by the run, bob by the administrator on the term
// page. Both start with 150 and a price of 100, so their bookings must match and 50 must be left.
TEST_F(DailyRunTest, RenewalBooksWhatTheTermPageBooks) {
  // Ends far in the future, so the run has no reason to touch the agent itself.
  int agent = Add({.name = "agent1", .expire_days = 3000});
  db().Execute("update member set m_level=2 where id=?", {Variant(int32_t{agent})});
  int anna = Add({.name = "anna", .expire_days = 0, .money = "150", .price = "100", .agent = agent, .autorenew = 1});
  // An edition is a member row of its own, named after its member with _Eng added. It has neither
  // a balance nor autorenew and must still get the new term.
  int anna_eng = Add({.name = "anna_Eng", .expire_days = 0, .money = "0"});
  // No autorenew here: whatever is booked for bob comes from the term page.
  int bob = Add({.name = "bob", .expire_days = 0, .money = "150", .price = "100", .agent = agent});
  // One hundredth short of the price, the closest a balance can come without covering it.
  int poor = Add({.name = "poor", .expire_days = 0, .money = "99.99", .price = "100", .agent = agent,
                  .email = "poor@example.com", .autorenew = 1});
  // bob's term changed on the term page by the administrator, to the date anna's renewal gives.
  const std::string next = db().Scalar("select dateadd(yy, 1, m_expire) from member where id=?",
                                       {Variant(int32_t{bob})}).ToText();
  const std::string old = db().Scalar("select m_expire from member where id=?", {Variant(int32_t{bob})}).ToText();
  // anna's own end, a year on: the members were added one after another, so a second may lie between.
  const std::string anna_next = db().Scalar("select dateadd(yy, 1, m_expire) from member where id=?",
                                            {Variant(int32_t{anna})}).ToText();
  {
    auto admin = inst_.host().NewSession();
    admin->Set("UserID", Variant(int16_t{1}));
    admin->Set("UserName", Variant("admin"));
    admin->Set("UserCode", Variant(int16_t{6}));
    // The form wants the parts of the date as numbers without leading zeros, so month and day go
    // through stoi: from 2027-01-04 come year=2027, month=1 and day=4.
    const std::string form = "oldexpire=" + old.substr(0, 10) + "&year=" + next.substr(0, 4) + "&month=" +
                             std::to_string(std::stoi(next.substr(5, 2))) + "&day=" +
                             std::to_string(std::stoi(next.substr(8, 2))) + "&txtWebPrice=100";
    auto page = inst_.PostPage("/admin_userinfo1.asp?action=save&id=" + std::to_string(bob), admin, form);
    auto info = page->CreateObject("velmora.admin_userinfo1");
    Args args{Variant(int32_t{bob})};
    info->Invoke("userinfo1", args);
    ASSERT_EQ(page->response().RedirectLocation(), "");
    page->End();
  }
  const std::string report = Run();
  Run();  // a second run renews nobody again
  // Turns every bank row of a member into one text. Comparing the whole list below checks the
  // content and also that there is exactly one booking.
  auto booking = [&](int id) {
    QueryResult rows = db().Select("select b_adminid, b_money, b_type, b_note from bank where m_id=?", {Variant(int32_t{id})});
    std::vector<std::string> texts;
    for (const auto& r : rows.rows) {
      texts.push_back(r[0].ToText() + " " + r[1].ToCurrency().ToString() + " " + r[2].ToText() + " " + r[3].ToText());
    }
    return texts;
  };
  // The booking stands under the agent's id, although the run has a session of its own with user
  // ID 0. The note names the agent first, then the member.
  EXPECT_EQ(booking(anna), std::vector<std::string>{std::to_string(agent) + " -100 扣款 自动：agent1<-anna"});
  EXPECT_EQ(booking(bob), std::vector<std::string>{std::to_string(agent) + " -100 扣款 自动：agent1<-bob"});
  for (int id : {anna, bob}) {
    EXPECT_EQ(db().Scalar("select m_money from member where id=?", {Variant(int32_t{id})}).ToCurrency().ToString(), "50");
  }
  // A year from the old end; the term page's form gives the day, the renewal keeps the time of day.
  EXPECT_EQ(db().Scalar("select m_expire from member where id=?", {Variant(int32_t{anna})}).ToText(), anna_next);
  // A time of midnight reads as the bare date, so the ten characters are the whole value.
  EXPECT_EQ(db().Scalar("select m_expire from member where id=?", {Variant(int32_t{bob})}).ToText(), next.substr(0, 10));
  // The edition's term follows its member's.
  EXPECT_EQ(db().Scalar("select m_expire from member where id=?", {Variant(int32_t{anna_eng})}).ToText(), anna_next);
  // A balance that does not cover the year: nothing booked, one mail however often the run starts.
  EXPECT_TRUE(booking(poor).empty());
  std::map<std::string, std::vector<std::string>> mails = Mails();
  EXPECT_EQ(mails["<poor@example.com>"],
            (std::vector<std::string>{"您的网站将在0天后到期", "您的网站未能自动续期"})) << report;
  // Two runs, but a single entry: the second one found anna's term already extended.
  EXPECT_EQ(Count("select count(*) from audit_log where al_action='renew' and al_target=?", {Variant(int32_t{anna})}), 1);
}

TEST_F(DailyRunTest, GraceAndRetentionDecideLockAndDeletion) {
  // Installation settings must be in place before the host is first used.
  inst_.installation().daily.grace_days = 3;
  // The table sits on both sides of each limit. With the extra hour from Add, within_grace ended 2
  // days and 23 hours ago and stays open, past_grace 3 days and 23 hours ago and is locked. A lock
  // of 10 days is kept, one of 11 leads to deletion. locked_not_ended has been locked for 40 days,
  // but its term still runs, so it is kept.
  inst_.installation().daily.retention_days = 10;
  const struct {
    const char* name;
    int expire_days;
    int lock;
    int lock_days;
    int lock_after;  // -1: deleted
  } cases[] = {
      {"ends_tomorrow", 1, 0, 0, 0},   {"ended_today", 0 - 1, 0, 0, 0}, {"within_grace", -3, 0, 0, 0},
      {"past_grace", -4, 0, 0, 1},     {"locked_9_days", -20, 1, 9, 1}, {"locked_10_days", -20, 1, 10, 1},
      {"locked_11_days", -20, 1, 11, -1}, {"locked_not_ended", 5, 1, 40, 1},
  };
  std::map<std::string, int> ids;
  for (const auto& c : cases) {
    // All members are there before the single run, so no case can profit from a run made for
    // another.
    ids[c.name] = Add({.name = c.name, .expire_days = c.expire_days, .lock = c.lock, .lock_days = c.lock_days});
  }
  Run();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int id = ids[c.name];
    if (c.lock_after < 0) {
      EXPECT_FALSE(Exists(id));
      // Deletion takes the member's folder along with its row.
      EXPECT_FALSE(fs::exists(inst_.web_root() / "Home" / c.name));
    } else {
      // Stops the test if the row is gone, because the lock state could not be read then.
      ASSERT_TRUE(Exists(id));
      EXPECT_EQ(Lock(id), c.lock_after);
      // Only a member locked by this run gets the closed page. Those entered as locked still have
      // the NORMAL that Add wrote, which shows that the run leaves them alone.
      EXPECT_EQ(inst_.ReadFile("Home/" + std::string(c.name) + "/conn.asp"),
                c.lock_after == 1 && c.lock == 0 ? "CLOSED" : "NORMAL");
    }
  }
}

// Days stored on the settings page take the place of velmora.conf's (grace 0, retention 30 here);
// once removed, velmora.conf's count again. A stored value out of form counts as none.
TEST_F(DailyRunTest, StoredGraceAndRetentionDaysDecideInsteadOfTheConfiguration) {
  // With the stored 5 days of grace and 2 of retention, ended_3_days stays open, ended_6_days is
  // locked, locked_5_days is deleted and locked_1_day is kept. With grace 0 and retention 30
  // ended_3_days is locked as well.
  const struct {
    const char* name;
    int expire_days;
    int lock;
    int lock_days;
    int with_stored;  // lock state after a run with the stored days; -1: deleted
    // The second run starts from what the first one left: a deleted member stays deleted, and
    // ended_6_days has only just been locked, far from 30 days.
    int with_config;  // after a second run with velmora.conf's
  } cases[] = {
      {"ended_3_days", -3, 0, 0, 0, 1},
      {"ended_6_days", -6, 0, 0, 1, 1},
      {"locked_5_days", -20, 1, 5, -1, -1},
      {"locked_1_day", -20, 1, 1, 1, 1},
  };
  std::map<std::string, int> ids;
  for (const auto& c : cases) {
    ids[c.name] =
        Add({.name = c.name, .expire_days = c.expire_days, .lock = c.lock, .lock_days = c.lock_days});
  }
  // Writes straight into the table, past the settings page, so a value out of form can get in.
  auto store = [&](const char* name, const char* value) {
    db().Execute("insert into business_setting (bs_name, bs_value, bs_changed) values (?, ?, getdate())",
                 {Variant(name), Variant(value)});
  };
  store("grace_days", "5");
  store("retention_days", "2");
  store("archive_days", "-4");  // out of form: velmora.conf's 90 stays
  for (int round = 0; round < 2; ++round) {
    // Removing the rows is all it takes for the configured days to count again; the same
    // installation and host go on running.
    if (round == 1) db().Execute("delete from business_setting");
    const std::string report = Run();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (round == 0 ? " with the stored days" : " with velmora.conf's"));
      const int want = round == 0 ? c.with_stored : c.with_config;
      if (want < 0) {
        EXPECT_FALSE(Exists(ids[c.name])) << report;
      } else {
        ASSERT_TRUE(Exists(ids[c.name])) << report;
        EXPECT_EQ(Lock(ids[c.name]), want) << report;
      }
    }
  }
  // The archive of the deleted member is kept (90 days, not the stored value out of form).
  EXPECT_EQ(Count("select count(*) from member_archive where ma_name='locked_5_days'"), 1);
}

TEST_F(DailyRunTest, ADeletedMemberIsArchivedAndRestoredWithEveryFileAndRow) {
  // Locked for 45 days, longer than the 30 days of retention, so the next run deletes member and
  // edition.
  int anna = Add({.name = "anna", .expire_days = -60, .lock = 1, .lock_days = 45, .money = "7.25"});
  int anna_eng = Add({.name = "anna_Eng", .expire_days = -60, .lock = 1, .lock_days = 45});
  inst_.WriteFile("Home/anna/images/logo.gif", "GIF89a");
  inst_.WriteFile("waphome/anna/index.asp", "wap");
  // Rows in two further tables, one of them keyed by userid instead of m_id, so that a restore
  // which knew only the m_id tables would be noticed.
  db().Execute("insert into attrib (m_id, k_type, k_name, k_value) values (?, 1, 'color', '红')", {Variant(int32_t{anna})});
  db().Execute("insert into wap_setting (userid) values (?)", {Variant(int32_t{anna})});
  // Reads every column of the rows of both members, tables in a fixed order and rows by id, each
  // row as one text. The ids are part of it, so restored rows must come back under their old ids.
  auto snapshot = [&] {
    std::vector<std::string> rows;
    for (const char* sql : {"select * from member where id in (?, ?) order by id", "select * from website where m_id in (?, ?) order by id",
                            "select * from menu where m_id in (?, ?) order by id", "select * from attrib where m_id in (?, ?) order by id",
                            "select * from wap_setting where userid in (?, ?) order by id"}) {
      for (const auto& row : db().Select(sql, {Variant(int32_t{anna}), Variant(int32_t{anna_eng})}).rows) {
        std::string text;
        for (const Variant& v : row) text += v.TextOrEmpty() + "|";
        rows.push_back(text);
      }
    }
    return rows;
  };
  std::vector<std::string> before = snapshot();
  // Two rows each from member, website and menu, one each from attrib and wap_setting. If the
  // count were wrong, the comparison after the restore would pass over missing rows.
  ASSERT_EQ(before.size(), 8u);

  std::string report = Run();
  EXPECT_NE(report.find("deleted anna"), std::string::npos) << report;
  EXPECT_FALSE(Exists(anna));
  EXPECT_FALSE(Exists(anna_eng));
  EXPECT_FALSE(fs::exists(inst_.web_root() / "Home" / "anna"));
  EXPECT_FALSE(fs::exists(inst_.web_root() / "Home" / "anna_Eng"));
  EXPECT_FALSE(fs::exists(inst_.web_root() / "waphome" / "anna"));
  // Archive rows are found by the member's name; this one is also marked as having its folders
  // removed.
  EXPECT_EQ(Count("select count(*) from member_archive where ma_name='anna' and ma_folders_removed=1"), 1);
  // One entry for anna and one for the edition.
  EXPECT_EQ(Count("select count(*) from audit_log where al_action='delete'"), 2);

  // Run takes its arguments by value, so the same list can be used again for the second restore
  // below.
  Args args{Variant("anna")};
  EXPECT_EQ(Run("RestoreMember", args), "");
  std::vector<std::string> after = snapshot();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    // The first two texts are the member rows, as member is the first table of the snapshot.
    if (i < 2) continue;  // the member rows: compared below, the lock's start is now
    EXPECT_EQ(after[i], before[i]);
  }
  EXPECT_EQ(db().Scalar("select m_money from member where id=?", {Variant(int32_t{anna})}).ToCurrency().ToString(), "7.25");
  EXPECT_EQ(inst_.ReadFile("Home/anna/images/logo.gif"), "GIF89a");
  EXPECT_EQ(inst_.ReadFile("Home/anna/index.htm"), "<p>anna 的网站</p>");
  EXPECT_EQ(inst_.ReadFile("Home/anna_Eng/conn.asp"), "NORMAL");
  EXPECT_EQ(inst_.ReadFile("waphome/anna/index.asp"), "wap");
  // It logs in with its password again, and is not deleted again before another retention period.
  const std::string hash = db().Scalar("select m_password from member where m_name='anna'").ToText();
  // The password hash itself came back from the archive, so the old password still fits.
  EXPECT_TRUE(VerifyPassword(hash, "anna-pw").ok);
  Run();
  EXPECT_TRUE(Exists(anna));
  // A second restore finds no archive left to restore.
  EXPECT_NE(Run("RestoreMember", args), "");
}

TEST_F(DailyRunTest, TheSummaryTellsTheAdministratorAllAndEachAgentItsOwn) {
  int admin = Add({.name = "admin", .expire_days = 3000, .email = "admin@example.com"});
  // Level 6 makes this member an administrator, level 2 below makes an agent. The summary goes to
  // the addresses of these members.
  db().Execute("update member set m_level=6 where id=?", {Variant(int32_t{admin})});
  int agent1 = Add({.name = "agent1", .expire_days = 3000, .email = "agent1@example.com"});
  int agent2 = Add({.name = "agent2", .expire_days = 3000, .email = "agent2@example.com"});
  db().Execute("update member set m_level=2 where id in (?, ?)", {Variant(int32_t{agent1}), Variant(int32_t{agent2})});
  // Ended 23 hours ago, and without any grace the run locks it, together with its edition below.
  // bob is only due for a reminder, so the summary has one entry of each kind.
  Add({.name = "anna", .expire_days = -1, .agent = agent1});
  Add({.name = "anna_Eng", .expire_days = -1, .agent = agent1});
  Add({.name = "bob", .expire_days = 5, .agent = agent1, .email = "bob@example.com"});
  Run();
  std::map<std::string, std::string> bodies;
  while (std::optional<SmtpSession> s = smtp_.WaitForSession(std::chrono::milliseconds(500))) {
    // One text per recipient, a later mail replacing an earlier one. bob's own reminder lands here
    // too and is not looked at.
    bodies[s->rcpt_to.at(0)] = DecodeBody(s->data, inst_.installation().code_page);
  }
  // The edition locked with its member is named after it, once.
  EXPECT_NE(bodies["<admin@example.com>"].find("已封闭：anna、anna_Eng\n"), std::string::npos) << bodies["<admin@example.com>"];
  EXPECT_NE(bodies["<admin@example.com>"].find("已提醒：bob"), std::string::npos);
  EXPECT_NE(bodies["<agent1@example.com>"].find("已封闭：anna"), std::string::npos);
  // Nothing happened to a member of agent2, so it gets no mail at all. count is used because
  // looking the key up with brackets would create it.
  EXPECT_EQ(bodies.count("<agent2@example.com>"), 0u);
  Run();
  // The second run has nothing left to do and therefore nothing to report, not even to the
  // administrator.
  EXPECT_FALSE(smtp_.WaitForSession(std::chrono::milliseconds(500)));
}

// One member's backup while it stays, and its restore from that file: every row and file as it was
// when backed up, what was added since gone; the archive is private, never inside the web root, and
// does not restore under another member's name.
TEST_F(DailyRunTest, AMemberRestoredFromItsOwnArchiveHasEveryFileAndRowBack) {
  int anna = Add({.name = "anna", .money = "7.25"});
  int anna_eng = Add({.name = "anna_Eng"});
  Add({.name = "bob"});
  inst_.WriteFile("Home/anna/images/logo.gif", "GIF89a");
  inst_.WriteFile("waphome/anna/index.asp", "wap");
  db().Execute("insert into attrib (m_id, k_type, k_name, k_value) values (?, 1, 'color', '红')", {Variant(int32_t{anna})});
  db().Execute("insert into wap_setting (userid) values (?)", {Variant(int32_t{anna})});
  const std::vector<Variant> ids = {Variant(int32_t{anna}), Variant(int32_t{anna_eng})};
  // Every column of every row of both members in a fixed order, so that two snapshots can be
  // compared as a whole.
  auto snapshot = [&] {
    std::vector<std::string> rows;
    for (const char* sql : {"select * from member where id in (?, ?) order by id", "select * from website where m_id in (?, ?) order by id",
                            "select * from menu where m_id in (?, ?) order by id", "select * from attrib where m_id in (?, ?) order by id",
                            "select * from wap_setting where userid in (?, ?) order by id"}) {
      for (const auto& row : db().Select(sql, ids).rows) {
        std::string text;
        for (const Variant& v : row) text += v.TextOrEmpty() + "|";
        rows.push_back(text);
      }
    }
    return rows;
  };
  const std::vector<std::string> before = snapshot();
  // Two rows each from member, website and menu, one each from attrib and wap_setting.
  ASSERT_EQ(before.size(), 8u);
  // Beside the web root, so no page address leads to the archive.
  const fs::path file = inst_.web_root().parent_path() / "anna.tar.gz";
  EXPECT_EQ(Run("BackupMember", {Variant("anna"), Variant(file.string())}), "");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // An unknown member is refused with a message. The call names the same file, and the restore
  // below still needs anna's archive in it, so the refusal must leave the file as it is.
  EXPECT_NE(Run("BackupMember", {Variant("nobody"), Variant(file.string())}), "");
  const fs::path exposed = inst_.web_root() / "Home" / "anna.tar.gz";
  // A target inside the web root ends in an exception, unlike the unknown member, which gives a
  // message. Nothing may be left at that place either.
  EXPECT_ANY_THROW(Run("BackupMember", {Variant("anna"), Variant(exposed.string())}));
  EXPECT_FALSE(fs::exists(exposed));

  // Changed since: a booking, a file changed, one added, one removed, rows changed and removed.
  db().Execute("update member set m_money=1 where id=?", {Variant(int32_t{anna})});
  db().Execute("update attrib set k_value='蓝' where m_id=?", {Variant(int32_t{anna})});
  db().Execute("delete from wap_setting where userid=?", {Variant(int32_t{anna})});
  // Not in the archive, so the restore has to remove this row again; putting the old rows back
  // would not be enough. The same goes for later.htm.
  db().Execute("insert into menu (m_id, mn_name) values (?, 'later')", {Variant(int32_t{anna})});
  inst_.WriteFile("Home/anna/index.htm", "changed");
  inst_.WriteFile("Home/anna/later.htm", "later");
  fs::remove(inst_.web_root() / "waphome" / "anna" / "index.asp");

  // Not bob's archive; then anna's own.
  EXPECT_EQ(Run("RestoreMemberFrom", {Variant("bob"), Variant(file.string())}), kNotItsArchiveMessage);
  EXPECT_EQ(Run("RestoreMemberFrom", {Variant("anna"), Variant(file.string())}), "");
  // Here the member rows are compared as well: anna was never locked, so no lock date changes with
  // the restore, and the balance is back at 7.25.
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(inst_.ReadFile("Home/anna/images/logo.gif"), "GIF89a");
  EXPECT_EQ(inst_.ReadFile("Home/anna/index.htm"), "<p>anna 的网站</p>");
  EXPECT_EQ(inst_.ReadFile("Home/anna_Eng/conn.asp"), "NORMAL");
  EXPECT_EQ(inst_.ReadFile("waphome/anna/index.asp"), "wap");
  EXPECT_FALSE(fs::exists(inst_.web_root() / "Home" / "anna" / "later.htm"));
  // The refused attempt under bob's name must not have touched his folder.
  EXPECT_EQ(inst_.ReadFile("Home/bob/index.htm"), "<p>bob 的网站</p>");
  // No folder with the restore's interim name may be left beside the members' folders.
  for (const auto& entry : fs::directory_iterator(inst_.web_root() / "Home")) {
    EXPECT_EQ(entry.path().filename().string().find(".restoring-"), std::string::npos) << entry.path();
  }
  EXPECT_EQ(Count("select count(*) from audit_log where al_action='restore'"), 2);
}

// The nightly backup records its outcome in its lease row (server/host/scheduled_backup.h); the
// administrators' summary says how it went, the agents' says nothing of it.
TEST_F(DailyRunTest, TheAdministratorsSummarySaysHowTheLastBackupWent) {
  int admin = Add({.name = "admin", .expire_days = 3000, .email = "admin@example.com"});
  db().Execute("update member set m_level=6 where id=?", {Variant(int32_t{admin})});
  int agent = Add({.name = "agent1", .expire_days = 3000, .email = "agent1@example.com"});
  db().Execute("update member set m_level=2 where id=?", {Variant(int32_t{agent})});
  // The lock of anna gives agent1 something to read about. Without it there would be no mail to
  // agent1, and the last check would say nothing.
  Add({.name = "anna", .expire_days = -1, .agent = agent});
  // Put in by hand in place of a real backup: dl_ok 0 stands for a failed one, and dl_outcome is
  // the text the summary has to repeat.
  db().Execute("insert into daily_lease (dl_name, dl_last, dl_ok, dl_outcome) "
               "values ('backup', getdate(), 0, 'backup failed: No space left on device')");
  Run();
  std::map<std::string, std::string> bodies;
  while (std::optional<SmtpSession> s = smtp_.WaitForSession(std::chrono::milliseconds(500))) {
    bodies[s->rcpt_to.at(0)] = DecodeBody(s->data, inst_.installation().code_page);
  }
  // The reference stays valid when the last line looks up another key, as inserting into a map
  // does not move its entries.
  const std::string& to_admin = bodies["<admin@example.com>"];
  EXPECT_NE(to_admin.find("备份：失败，"), std::string::npos) << to_admin;
  EXPECT_NE(to_admin.find("，backup failed: No space left on device"), std::string::npos) << to_admin;
  EXPECT_EQ(bodies["<agent1@example.com>"].find("备份"), std::string::npos) << bodies["<agent1@example.com>"];
}

TEST_F(DailyRunTest, TwoRunsAtOnceDoEachStepOnce) {
  for (int i = 0; i < 6; ++i) {
    // Even numbers end in three days and are due for a reminder, odd ones have ended and are to be
    // locked: three of each.
    Add({.name = "m" + std::to_string(i), .expire_days = i % 2 == 0 ? 3 : -2, .email = "m" + std::to_string(i) + "@example.com"});
  }
  // Creates the host on this thread, before two threads ask for it at the same time.
  inst_.host();
  std::vector<std::thread> runs;
  // Each thread gets its own page and session from Run; they share the database, the folders and
  // the lease.
  for (int i = 0; i < 2; ++i) runs.emplace_back([&] { Run(); });
  for (std::thread& t : runs) t.join();
  // A run after both others: it picks up anything they left to each other and must not repeat what
  // they did.
  Run();
  std::map<std::string, std::vector<std::string>> mails = Mails();
  // The reminders to m0, m2 and m4. The locked members have addresses too, but get no mail.
  EXPECT_EQ(mails.size(), 3u);
  for (const auto& [to, subjects] : mails) EXPECT_EQ(subjects.size(), 1u) << to;
  EXPECT_EQ(Count("select count(*) from audit_log where al_action='lock'"), 3);
  // As many done rows as locks in the audit log, so each lock was recorded once and carried out
  // once.
  EXPECT_EQ(Count("select count(*) from daily_done where dd_kind='lock'"), 3);
}

}  // namespace
}  // namespace velmora::testing
