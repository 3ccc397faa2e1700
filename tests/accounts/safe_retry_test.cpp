// Money actions are safe to send again: a form's one-time key books once, a connection the database
// server ended is replaced without the page noticing, and a commit that got no answer is shown as an
// unknown outcome with the key, never as a plain failure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "accounts/account_messages.h"
#include "framework/once_key.h"
#include "framework/state_change_guard.h"
#include "platform/database/postgres_backend.h"
#include "platform/error.h"
#include "tests/accounts/accounts_fixture.h"

namespace velmora::testing {
namespace {

// Compared with the whole response body, so extra output or a changed blank or line ending fails
// the test too.
constexpr const char* kSuccessScript =
    "<script language=javascript>\ralert('账单添加成功！　');\r</script>\r";

class SafeRetryTest : public AccountsTest {
 protected:
  // The member belongs to the operator, whose balance is large enough that only tests that lower
  // it meet the balance check.
  void SetUp() override {
    operator_ = AddMember({.name = "agent1", .money = "1000000"});
    member_ = AddMember({.name = "anna", .money = "20", .agent = operator_});
  }

  // Only `kind` is encoded here. `key` and `note` go into the body as they are, so callers pass
  // them already form-encoded.
  std::string Form(const std::string& money, const std::string& kind, const std::string& key,
                   const std::string& note = "N") {
    return "txtMoney=" + money + "&selType=" + FormValue(kind) + "&selMember=" + std::to_string(member_) +
           "&txtNote=" + note + "&" + std::string(kOnceKeyField) + "=" + key;
  }
  // With `as` left at 0 the sender is agent1, otherwise the given id is logged in as admin. The
  // same id goes to bankadd as an int16_t, so it has to fit that range.
  std::unique_ptr<Page> BankAdd(const std::string& form, int as = 0) {
    const int sender = as == 0 ? operator_ : as;
    auto page = inst_.PostPage("/Admin_bankadd.asp?action=save",
                               as == 0 ? LoggedIn(sender, "agent1", 2) : LoggedIn(sender, "admin", 6), form);
    Call(*page->CreateObject("velmora.Admin_bankadd"), "bankadd", {Variant(static_cast<int16_t>(sender))});
    return page;
  }
  // Counts ledger rows, not submissions: one 入账 or 退款 writes two rows, one 扣款 a single row.
  int64_t Bookings() { return Count("select count(*) from bank"); }

  // Ends the server processes of the installation's connections except the test's own, and waits
  // until they are gone.
  void TerminateBackends() {
    db().Scalar(
        "select count(pg_terminate_backend(pid, 10000)) from pg_stat_activity where datname=current_database() "
        "and pid<>pg_backend_pid()");
  }
  // Works only on the PostgreSQL backend: with another one the reference cast throws
  // std::bad_cast, so check on_server() first.
  void ServerScript(const std::string& sql) {
    dynamic_cast<internal::PostgresBackend&>(db().backend()).RunScript(sql);
  }

  // the operator, the member, and the sender of BankAdd(form, as) when `as` is given: an administrator
  int operator_ = 0, member_ = 0;
};

TEST_F(SafeRetryTest, SameKeyTwiceBooksOnceAndAnswersAsTheFirstTime) {
  struct Case {
    const char* kind;
    int64_t rows;
    const char* member_balance;
  } cases[] = {{"入账", 2, "120"}, {"退款", 2, "220"}, {"扣款", 1, "120"}};
  // The cases build on each other's balance and must keep their order: 20 + 100 = 120, then 220
  // after the refund, then 120 after the deduction. A key booked twice would move the balance by
  // 200.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string key = NewOnceKey();
    const int64_t before = Bookings();
    auto first = BankAdd(Form("100", c.kind, key));
    auto second = BankAdd(Form("100", c.kind, key));
    EXPECT_EQ(first->response().Body(), kSuccessScript);
    EXPECT_EQ(second->response().Body(), kSuccessScript);
    EXPECT_EQ(Bookings() - before, c.rows);
    EXPECT_EQ(Balance(member_), Money::Parse(c.member_balance).value());
  }
  // A fresh key books again.
  BankAdd(Form("100", "入账", NewOnceKey()));
  EXPECT_EQ(Balance(member_), Money::FromWhole(220));
}

TEST_F(SafeRetryTest, RepeatedKeyIsAnsweredAsTheFirstTimeEvenWhenItWouldNowBeRefused) {
  // Exactly the amount of one booking, so the first submission empties the operator's balance. The
  // repeat succeeds only if the key is recognised before the balance is checked.
  db().Execute("update member set m_money=? where id=?", {Variant(Money::FromWhole(100)), Variant(int32_t{operator_})});
  const std::string key = NewOnceKey();
  EXPECT_EQ(BankAdd(Form("100", "入账", key))->response().Body(), kSuccessScript);
  // The operator's balance is 0 now: a new booking would be refused, the repeat is not.
  auto again = BankAdd(Form("100", "入账", key));
  EXPECT_EQ(again->response().Body(), kSuccessScript);
  EXPECT_EQ(again->response().RedirectLocation(), "");
  EXPECT_EQ(Balance(operator_), Money());
  EXPECT_EQ(Bookings(), 2);
}

TEST_F(SafeRetryTest, KeyOfAnotherAccountBooksNothing) {
  const std::string key = NewOnceKey();
  // The admin has money enough for the booking, so the refusal below can only come from the key.
  const int admin = AddMember({.name = "admin", .money = "1000"});
  BankAdd(Form("100", "入账", key));
  auto page = BankAdd(Form("100", "入账", key), admin);  // with agent1's key
  EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, kStateChangeRefusedMessage));
  EXPECT_EQ(Bookings(), 2);
}

// A key may be stored only together with a booking that goes through. If the refusal at a balance
// of 50 used it up, the corrected retry would be answered as a repeat and book nothing.
TEST_F(SafeRetryTest, RefusedSubmissionLeavesItsKeyUnused) {
  db().Execute("update member set m_money=? where id=?", {Variant(Money::FromWhole(50)), Variant(int32_t{operator_})});
  const std::string key = NewOnceKey();
  auto refused = BankAdd(Form("100", "入账", key));
  EXPECT_EQ(refused->response().RedirectLocation(), ErrorRedirect(*refused, kOperatorBalanceMessage));
  db().Execute("update member set m_money=? where id=?", {Variant(Money::FromWhole(500)), Variant(int32_t{operator_})});
  EXPECT_EQ(BankAdd(Form("100", "入账", key))->response().Body(), kSuccessScript);
  EXPECT_EQ(Bookings(), 2);
}

TEST_F(SafeRetryTest, KeysExpireAfterADay) {
  const std::string key = NewOnceKey();
  BankAdd(Form("100", "入账", key));
  // 25 hours back is just past the limit. The row goes when a later submission with another key
  // cleans up, after which the old key books like a new one: three bookings of two rows make 6.
  db().Execute("update once_key set ok_time=dateadd(hh,-25,getdate())");
  BankAdd(Form("100", "入账", NewOnceKey()));  // forgets the expired key
  EXPECT_EQ(Count("select count(*) from once_key where ok_key=?", {Variant(key)}), 0);
  BankAdd(Form("100", "入账", key));
  EXPECT_EQ(Bookings(), 6);
}

// A key that is too short, or that decodes to blanks or markup, neither blocks the booking nor
// gets stored. Both submissions therefore book, giving 2 x 2 = 4 rows; the ledger is emptied for
// each case.
TEST_F(SafeRetryTest, MalformedKeyCountsAsNone) {
  for (const char* key : {"short", "has%20space%20in%20it%20xx", "%3Cscript%3Ealert(1)%3C%2Fscript%3E"}) {
    SCOPED_TRACE(key);
    db().Execute("delete from bank");
    BankAdd(Form("10", "入账", key));
    BankAdd(Form("10", "入账", key));
    EXPECT_EQ(Bookings(), 4);
  }
  EXPECT_EQ(Count("select count(*) from once_key"), 0);
}

// After the first pass the stored expiry is 2031-01-10, so the oldexpire in the repeated form is
// out of date. The repeat must still be answered without an error redirect and with its Recordset,
// and the 100 is taken once: 300 - 100 = 200.
TEST_F(SafeRetryTest, TermChangeWithTheSameKeyChargesOnce) {
  const int agent = operator_;
  db().Execute("update member set m_money=?, m_expire=? where id=?",
               {Variant(Money::FromWhole(300)), Variant("2030-01-10 09:30:00"), Variant(int32_t{member_})});
  const std::string form = "oldexpire=2030-01-10+09:30:00&year=2031&month=1&day=10&txtWebPrice=100&" +
                           std::string(kOnceKeyField) + "=" + NewOnceKey();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    auto page = inst_.PostPage("/admin_userinfo1.asp?action=save", LoggedIn(agent, "agent1", 2), form);
    auto component = page->CreateObject("velmora.admin_userinfo1");
    Call(*component, "userinfo1", {Variant(int32_t{member_})});
    EXPECT_EQ(page->response().RedirectLocation(), "");
    EXPECT_TRUE(component->GetProperty("Recordset").ToObject() != nullptr);
  }
  EXPECT_EQ(Bookings(), 1);
  EXPECT_EQ(Balance(member_), Money::FromWhole(200));
  EXPECT_EQ(Field(member_, "m_expire").ToDate().ToSqlText(), "2031-01-10 00:00:00");
}

TEST_F(SafeRetryTest, PooledConnectionEndedBeforeAPageIsReplacedUnnoticed) {
  if (!inst_.on_server()) GTEST_SKIP() << "the embedded database has no server to end a connection";
  BankAdd(Form("10", "入账", NewOnceKey()));  // leaves its connection in the pool
  TerminateBackends();
  auto page = BankAdd(Form("10", "入账", NewOnceKey()));
  EXPECT_EQ(page->response().Body(), kSuccessScript);
  EXPECT_EQ(Bookings(), 4);
}

TEST_F(SafeRetryTest, CommitWithoutAnAnswerIsAnUnknownOutcomeAndTheKeyMakesTheRetrySafe) {
  if (!inst_.on_server()) {
    GTEST_SKIP() << "an embedded commit has no connection to lose; it fails only with the file (disk full, "
                    "I/O error), and then rolls back";
  }
  // The server process ends itself while it commits, after the booking's last statement.
  ServerScript(
      "create function end_at_commit() returns trigger language plpgsql as "
      "$$ begin perform pg_terminate_backend(pg_backend_pid()); return null; end $$");
  // A deferred constraint trigger runs at commit, not at the insert. The booking's statements thus
  // all succeed, and the connection is lost only while the page waits for the commit's answer.
  db().Execute(
      "create constraint trigger end_at_commit after insert on bank deferrable initially deferred "
      "for each row execute function end_at_commit()");
  const std::string key = NewOnceKey();
  auto lost = BankAdd(Form("100", "入账", key));
  EXPECT_EQ(lost->response().RedirectLocation(),
            ErrorRedirect(*lost, std::string(kOutcomeUnknownMessage) + kOutcomeUnknownKeyBefore + key +
                                     kOutcomeUnknownKeyAfter));
  // The server process ended before the commit was complete, so PostgreSQL rolled the booking
  // back. The page cannot know this, which is why it must not report a plain failure.
  EXPECT_EQ(Bookings(), 0);

  db().Execute("drop trigger end_at_commit on bank");
  // The key was rolled back with the booking, so this retry books, and the one after it is only
  // answered as a repeat.
  EXPECT_EQ(BankAdd(Form("100", "入账", key))->response().Body(), kSuccessScript);
  EXPECT_EQ(BankAdd(Form("100", "入账", key))->response().Body(), kSuccessScript);
  EXPECT_EQ(Bookings(), 2);
  EXPECT_EQ(Balance(member_), Money::FromWhole(120));
}

// Customers book while the database server ends every connection again and again (as a restart
// does); each customer sends its form again, with the same key, until it is answered with success.
TEST_F(SafeRetryTest, BookingsSurviveServerConnectionsEndingUnderThem) {
  if (!inst_.on_server()) GTEST_SKIP() << "the embedded database has no server connections to end";
  constexpr int kCustomers = 4, kBookingsEach = 12, kTries = 20;
  enum class Answer { kBooked, kUnknown, kFailed };
  struct Attempt {
    std::string note;
    Answer answer;
    int64_t rows_after;  // the booking's ledger rows right after a plain failure
  };
  // Guards `attempts` and `acknowledged` while the customers run. After the joins below they are
  // read without it.
  std::mutex mutex;
  std::vector<Attempt> attempts;
  std::map<std::string, bool> acknowledged;  // note -> answered with success at last
  std::atomic<bool> stop{false};

  // The ledger rows of one booking, read on a connection of its own that may be ended too.
  auto rows_of = [&](const std::string& note) -> int64_t {
    // Tries until a read gets through, which is harmless because it changes nothing. The blank
    // before the % keeps c1b1 from also matching c1b10, and relies on the stored note having a
    // blank after the submitted text.
    for (;;) {
      try {
        Connection check(DatabaseConfig{inst_.data_dir(), "", ""});
        check.Open(inst_.connection_string());
        return check.Scalar("select count(*) from bank where b_note like ?", {Variant(note + " %")}).ToLong();
      } catch (const Error&) {
      }
    }
  };
  std::thread ender([&] {
    Connection admin(DatabaseConfig{inst_.data_dir(), "", ""});
    admin.Open(inst_.connection_string());
    while (!stop) {
      // Excludes its own process, so this connection survives its own rounds. Unlike
      // TerminateBackends it passes no timeout and does not wait for the processes to go.
      admin.Scalar(
          "select count(pg_terminate_backend(pid)) from pg_stat_activity where datname=current_database() "
          "and pid<>pg_backend_pid() and application_name='velmora'");
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  });
  std::vector<std::thread> customers;
  for (int c = 0; c < kCustomers; ++c) {
    // `c` is copied because the loop goes on changing it. The rest is captured by reference and
    // outlives the threads, which are joined before the test ends.
    customers.emplace_back([&, c] {
      for (int b = 0; b < kBookingsEach; ++b) {
        const std::string note = "c" + std::to_string(c) + "b" + std::to_string(b);
        // Made once per booking, outside the retry loop: a new key for each try would turn a retry
        // after an unknown outcome into a second booking.
        const std::string key = NewOnceKey();
        bool booked = false;
        for (int t = 0; t < kTries && !booked; ++t) {
          // Starts as failed, so an Error thrown by the page or a redirect with some other message
          // counts as a plain failure.
          Attempt attempt{note, Answer::kFailed, 0};
          try {
            auto page = BankAdd(Form("1", "入账", key, note));
            const std::string body = page->response().Body();
            const std::string location = page->response().RedirectLocation();
            // An unknown outcome is recognised by the start of its redirect only, since the key
            // follows the message.
            if (body == kSuccessScript) {
              attempt.answer = Answer::kBooked;
            } else if (location.rfind(ErrorRedirect(*page, kOutcomeUnknownMessage), 0) == 0) {
              attempt.answer = Answer::kUnknown;
            }
          } catch (const Error&) {
          }
          // Must be read before the next try, which may rightly book under the same note. It is
          // done before taking the mutex, so a slow read does not hold up the other customers.
          if (attempt.answer == Answer::kFailed) attempt.rows_after = rows_of(note);
          booked = attempt.answer == Answer::kBooked;
          std::lock_guard<std::mutex> lock(mutex);
          attempts.push_back(attempt);
          // Overwritten on every try, so what remains is the answer to the last one.
          acknowledged[note] = booked;
        }
      }
    });
  }
  // The ender keeps running until the last customer is done, and is stopped before the checks
  // below read the ledger.
  for (auto& t : customers) t.join();
  stop = true;
  ender.join();

  int failed = 0, unknown = 0;
  for (const Attempt& a : attempts) {
    if (a.answer == Answer::kFailed) {
      ++failed;
      EXPECT_EQ(a.rows_after, 0) << a.note << " was answered as failed but booked";
    }
    if (a.answer == Answer::kUnknown) ++unknown;
  }
  int64_t expected_rows = 0;
  for (const auto& [note, booked] : acknowledged) {
    const int64_t rows = rows_of(note);
    // A booking is two rows or none, even for a customer that ran out of tries: one row would be
    // half a booking, four a double one.
    EXPECT_TRUE(rows == 0 || rows == 2) << note << " booked " << rows / 2 << " times";
    if (booked) {
      EXPECT_EQ(rows, 2) << note << " was acknowledged but is not in the ledger";
    }
    expected_rows += rows;
  }
  // Also catches ledger rows that belong to none of the notes.
  EXPECT_EQ(Bookings(), expected_rows);
  // Each booking moves 1 from the operator to the member and writes two rows, so 96 rows, all 48
  // bookings, would mean 48 moved.
  EXPECT_EQ(Balance(member_), Money::FromWhole(20) + Money::FromWhole(expected_rows / 2));
  EXPECT_EQ(Balance(operator_), Money::FromWhole(1000000) - Money::FromWhole(expected_rows / 2));
  // The numbers of failed and unknown answers depend on timing, so they are printed and not
  // checked.
  std::cout << "bookings " << acknowledged.size() << ", attempts " << attempts.size() << ", answered failed "
            << failed << ", outcome unknown " << unknown << "\n";
}

}  // namespace
}  // namespace velmora::testing
