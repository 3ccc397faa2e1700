/*
 * Tests the login check that records a name in the table online and can refuse a name already
 * there. Login runs the component on a new page with a new session, so a refusal can only stem
 * from the recorded row. The tests then read the response and the table: who was redirected, how
 * many rows exist and whether the start time moved. The last test lets two threads compete for one
 * name.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "accounts/account_messages.h"
#include "platform/database/connection.h"
#include "platform/error.h"
#include "tests/accounts/accounts_fixture.h"

namespace velmora::testing {
namespace {

class ChkloginTest : public AccountsTest {
 protected:
  // On a database server the installation's own string is used; otherwise one of the same style is
  // built with sqlite as the data source and the test's user and password.
  std::string ConnString() {
    if (inst_.on_server()) return inst_.connection_string();
    return std::string("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=sqlite;User ID=") +
           kDbUser() + ";Password=" + TestInstallation::kDbPassword + ";Initial Catalog=velmora";
  }
  static const char* kDbUser() { return TestInstallation::kDbUser; }

  // Runs chklogin(name, <connection string>, only_one) on a fresh page; returns the page.
  std::unique_ptr<Page> Login(const std::string& name, const Variant& only_one) {
    auto page = inst_.BeginPage("/CHKLogin.asp", inst_.host().NewSession());
    auto login = page->CreateObject("velmora.chklogin");
    Call(*login, "chklogin", {Variant(name), Variant(ConnString()), only_one});
    return page;
  }

  int64_t Rows(const std::string& name) {
    return Count("select count(*) from online where username=?", {Variant(name)});
  }
};

TEST_F(ChkloginTest, FirstLoginRecordsTheNameWithTheDatabaseClock) {
  // Both limits come from the database, so a difference between its clock and the test machine's
  // cannot fail the test.
  DateTime before = db().Scalar("select getdate()").ToDate();
  auto page = Login("anna", Variant(true));
  DateTime after = db().Scalar("select getdate()").ToDate();

  EXPECT_FALSE(page->response().ended());
  EXPECT_EQ(page->response().Body(), "");
  ASSERT_EQ(Rows("anna"), 1);
  DateTime startime = db().Scalar("select startime from online where username='anna'").ToDate();
  EXPECT_LE(before, startime);
  EXPECT_LE(startime, after);
}

// Only a true Boolean or an integer -1, the numeric value of True in VBScript, asks for a single
// session; 1 and the text "True" do not. The row and its start time must stay as they were in
// either outcome.
TEST_F(ChkloginTest, RecordedNameIsRefusedOnlyWhenOneSessionIsAsked) {
  struct Case {
    const char* label;
    Variant only_one;
    bool refused;
  } cases[] = {
      {"true", Variant(true), true},
      {"integer -1", Variant(int16_t{-1}), true},
      {"long -1", Variant(int32_t{-1}), true},
      {"false", Variant(false), false},
      {"1", Variant(int32_t{1}), false},
      {"text True", Variant("True"), false},
      {"empty", Variant(), false},
  };
  // Records the name first, so that every case below meets an existing row.
  Login("anna", Variant(false));
  std::string startime = db().Scalar("select startime from online where username='anna'").ToText();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto page = Login("anna", c.only_one);
    EXPECT_EQ(page->response().ended(), c.refused);
    EXPECT_EQ(page->response().RedirectLocation(),
              c.refused ? ErrorRedirect(*page, kAlreadyLoggedInMessage) : std::string());
    EXPECT_EQ(Rows("anna"), 1);
    EXPECT_EQ(db().Scalar("select startime from online where username='anna'").ToText(), startime);
  }
}

TEST_F(ChkloginTest, NamesDifferingInLetterCaseAreOneName) {
  Login("anna", Variant(true));
  auto page = Login("ANNA", Variant(true));
  EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, kAlreadyLoggedInMessage));
  EXPECT_EQ(Count("select count(*) from online"), 1);
}

// The second argument may be a connection object as well as a string. The second call reuses the
// same login object with a string that cannot be opened: it must throw and record nothing.
TEST_F(ChkloginTest, TakesAnOpenConnectionObjectOfThePage) {
  auto page = inst_.BeginPage("/CHKLogin.asp", inst_.host().NewSession());
  auto conn = page->CreateObject("ADODB.Connection");
  Call(*conn, "Open", {Variant(ConnString())});
  auto login = page->CreateObject("velmora.chklogin");
  Call(*login, "chklogin", {Variant("bob"), Variant(conn), Variant(true)});
  EXPECT_EQ(Rows("bob"), 1);

  EXPECT_THROW(Call(*login, "chklogin", {Variant("carl"), Variant("Data Source=nowhere"), Variant(true)}),
               Error);
  EXPECT_EQ(Rows("carl"), 0);
}

TEST_F(ChkloginTest, TwoLoginsOfOneNameAtOnceRecordOneRow) {
  for (int round = 0; round < 5; ++round) {
    // A new name for each round, because the row of the previous round stays in the table.
    std::string name = "racer" + std::to_string(round);
    std::atomic<int> refused{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&] {
        // An exception leaving a thread function would terminate the program, so a database error
        // is counted instead.
        try {
          if (Login(name, Variant(true))->response().ended()) ++refused;
        } catch (const Error&) {
          ++failed;
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(Rows(name), 1);
    // The loser may be refused or may fail with an error, depending on timing, but exactly one of
    // the two logins must lose.
    EXPECT_EQ(refused + failed, 1) << "round " << round;
  }
}

}  // namespace
}  // namespace velmora::testing
