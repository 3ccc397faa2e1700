/*
 * Books deposits, refunds and deductions through the bankadd page and checks the ledger rows
 * against the balances they must explain. BankAdd posts a form made by Form and calls the
 * component as the operator; Rows and Balance then read the bank and member tables. Refusals show
 * as a redirect to the error page, a database failure as a thrown Error, and in both cases no row
 * and no changed balance may remain. The sum of the balances is the invariant of a deposit: what
 * the member gains, the operator loses. The parallel tests hold the same rules with several
 * requests at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "accounts/admin_bankadd.h"
#include "accounts/auto_bank.h"
#include "accounts/typed_amount.h"
#include "accounts/account_messages.h"
#include "platform/error.h"
#include "framework/panel_id.h"
#include "tests/accounts/accounts_fixture.h"

namespace velmora::testing {
namespace {

// Compared with the whole body, so the lone carriage returns and the wide space in the message
// count too.
constexpr const char* kSuccessScript =
    "<script language=javascript>\ralert('账单添加成功！　');\r</script>\r";

struct BankRow {
  // The order of the fields is that of the columns selected in Rows, which fills the struct by
  // position.
  int m_id, b_adminid;
  std::string b_money, b_type, b_note;
  bool operator==(const BankRow&) const = default;
};

// Lets a failed comparison print the rows as values; GoogleTest would otherwise show their bytes.
std::ostream& operator<<(std::ostream& out, const BankRow& r) {
  return out << "{" << r.m_id << ", " << r.b_adminid << ", " << r.b_money << ", " << r.b_type << ", "
             << r.b_note << "}";
}

class LedgerTest : public AccountsTest {
 protected:
  // The operator starts with 500 and the member with 20; the expected balances below are worked
  // out from these two.
  void SetUp() override {
    operator_ = AddMember({.name = "agent1", .money = "500"});
    member_ = AddMember({.name = "anna", .money = "20", .agent = operator_});
  }

  std::string Form(const std::string& money, const std::string& kind, const std::string& note = "N") {
    // Only the kind is percent-encoded here. Amount and note go into the form as given, so a
    // caller must encode them if needed: "paid+cash" arrives as "paid cash".
    return "txtMoney=" + money + "&selType=" + FormValue(kind) + "&selMember=" + std::to_string(member_) +
           "&txtNote=" + note;
  }

  // Runs bankadd(operator) for the logged-in operator on a page of its own.
  std::unique_ptr<Page> BankAdd(const std::string& form, const std::string& query = "action=save") {
    // The page and session are created anew for each booking, which lets the parallel tests call
    // this from several threads.
    auto page = inst_.PostPage("/Admin_bankadd.asp?" + query, LoggedIn(operator_, "agent1", 2), form);
    Call(*page->CreateObject("velmora.Admin_bankadd"), "bankadd", {Variant(static_cast<int16_t>(operator_))});
    return page;
  }

  std::vector<BankRow> Rows() {
    std::vector<BankRow> out;
    // Ordered by id, so the rows come as they were booked: the member's first, then the
    // operator's.
    for (const auto& r :
         db().Select("select m_id, b_adminid, b_money, b_type, b_note from bank order by id").rows) {
      out.push_back(
          {r[0].ToLong(), r[1].ToLong(), r[2].ToCurrency().ToString(), r[3].ToText(), r[4].ToText()});
    }
    return out;
  }

  int operator_ = 0, member_ = 0;
};

TEST_F(LedgerTest, DepositAndRefundMoveTheAmountFromOperatorToMember) {
  for (const char* kind : {"入账", "退款"}) {
    SCOPED_TRACE(kind);
    // Both kinds run on the same database, so ledger and balances go back to their start before
    // each.
    db().Execute("delete from bank");
    db().Execute("update member set m_money=? where id=?",
                 {Variant(Money::FromWhole(500)), Variant(int32_t{operator_})});
    db().Execute("update member set m_money=? where id=?",
                 {Variant(Money::FromWhole(20)), Variant(int32_t{member_})});
    Money total = TotalBalance();
    auto page = BankAdd(Form("100", kind, "paid+cash"));

    EXPECT_EQ(page->response().Body(), kSuccessScript);
    std::string m = std::to_string(member_), o = std::to_string(operator_);
    // A transfer of 100 makes two rows with opposite signs. Both name the operator in b_adminid;
    // the member's note ends with the names, the operator's with the ids. The balances go from 20
    // to 120 and from 500 to 400, and the sum stays 520.
    EXPECT_EQ(Rows(),
              (std::vector<BankRow>{{member_, operator_, "100", kind, "paid cash anna<-agent1"},
                                    {operator_, operator_, "-100", kind, "paid cash " + m + "<-" + o}}));
    EXPECT_EQ(Balance(member_), Money::FromWhole(120));
    EXPECT_EQ(Balance(operator_), Money::FromWhole(400));
    EXPECT_EQ(TotalBalance(), total);
  }
}

// A deduction has no second row: the operator gets nothing, and the 30 leaves the sum of the
// balances. The member may go below zero, here from 20 to -10.
TEST_F(LedgerTest, DeductionTakesFromTheMemberOnly) {
  auto page = BankAdd(Form("30", "扣款"));
  EXPECT_EQ(page->response().Body(), kSuccessScript);
  EXPECT_EQ(Rows(), (std::vector<BankRow>{{member_, operator_, "-30", "扣款", "N agent1<-anna"}}));
  EXPECT_EQ(Balance(member_), Money::FromWhole(-10));
  EXPECT_EQ(Balance(operator_), Money::FromWhole(500));
}

// One short of the amount is enough to refuse. The test comes before the kind is looked at, so it
// also stops a deduction, which would take nothing from the operator, and a kind that would book
// nothing.
TEST_F(LedgerTest, OperatorBalanceIsTestedForEveryKind) {
  db().Execute("update member set m_money=? where id=?",
               {Variant(Money::FromWhole(29)), Variant(int32_t{operator_})});
  for (const char* kind : {"入账", "退款", "扣款", "other"}) {
    SCOPED_TRACE(kind);
    auto page = BankAdd(Form("30", kind));
    EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, kOperatorBalanceMessage));
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Balance(operator_), Money::FromWhole(29));
    EXPECT_EQ(Balance(member_), Money::FromWhole(20));
  }
}

// The limit itself is allowed: a booking is refused only when the amount is above the balance.
TEST_F(LedgerTest, OperatorMayBookItsWholeBalance) {
  auto page = BankAdd(Form("500", "入账"));
  EXPECT_EQ(page->response().Body(), kSuccessScript);
  EXPECT_EQ(Balance(operator_), Money());
  EXPECT_EQ(Balance(member_), Money::FromWhole(520));
}

// Neither 0.10 nor 0.20 has an exact binary fraction, so amounts added as floating point could
// miss 20.30 by a trifle. The comparison is exact.
TEST_F(LedgerTest, AmountsAreExactDecimals) {
  BankAdd(Form("0.10", "入账"));
  BankAdd(Form("0.20", "入账"));
  EXPECT_EQ(Balance(member_), Money::Parse("20.30").value());
  EXPECT_EQ(Balance(operator_), Money::Parse("499.70").value());
}

TEST_F(LedgerTest, AmountNotAboveZeroIsRefused) {
  for (const char* money : {"0", "-5", "0.00"}) {
    SCOPED_TRACE(money);
    auto page = BankAdd(Form(money, "入账"));
    EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, kAmountMessage));
  }
  // A form without the field is answered like an amount of zero, not with the message for a wrong
  // format.
  auto page =
      BankAdd("selType=" + FormValue("入账") + "&selMember=" + std::to_string(member_));  // no amount at all
  EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, kAmountMessage));
  EXPECT_TRUE(Rows().empty());
}

TEST_F(LedgerTest, UnknownKindBooksNothingButReportsSuccess) {
  auto page = BankAdd(Form("30", "gift"));
  EXPECT_EQ(page->response().Body(), kSuccessScript);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Balance(operator_), Money::FromWhole(500));
}

TEST_F(LedgerTest, WithoutSaveNothingHappens) {
  auto page = BankAdd(Form("30", "入账"), "action=show");
  EXPECT_EQ(page->response().Body(), "");
  EXPECT_TRUE(Rows().empty());
}

// Member ids of the 32-bit range are booked to; anything else is refused with a clear message on
// the error page, before any statement sees it, and books nothing.
TEST_F(LedgerTest, MemberIdsTakeThirtyTwoBitsAndOthersAreRefusedWithAMessage) {
  // The row is inserted with its id given, because 40000 is above 32767 and so does not fit
  // sixteen bits; ids handed out in a fresh table would be too small to show this.
  db().Execute(
      "insert into member (id, m_name, m_money, m_lock, m_AgentName, m_webprice, m_regdate, m_expire) "
      "values (40000, 'big', ?, 0, ?, ?, getdate(), dateadd(d, 100, getdate()))",
      {Variant(Money::FromWhole(0)), Variant(int32_t{operator_}), Variant(Money::FromWhole(0))});
  auto booked = BankAdd("txtMoney=10&selType=" + FormValue("入账") + "&selMember=40000&txtNote=N");
  EXPECT_EQ(booked->response().Body(), kSuccessScript) << booked->response().RedirectLocation();
  EXPECT_EQ(Balance(40000), Money::FromWhole(10));
  db().Execute("delete from bank");
  db().Execute("update member set m_money=? where id=?", {Variant(Money::FromWhole(500)), Variant(int32_t{operator_})});

  // 2147483648 and -2147483649 lie just outside the 32-bit range on either side. "1x" shows that
  // the whole text must be a number, not only its beginning.
  for (const char* id : {"x", "", "1e308", "9999999999999", "2147483648", "-2147483649", "1x"}) {
    SCOPED_TRACE(std::string("selMember=") + id);
    auto page = BankAdd("txtMoney=10&selType=" + FormValue("入账") + "&selMember=" + id);
    EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, kInvalidIdMessage));
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(Balance(operator_), Money::FromWhole(500));
  }
}

// Amounts as typed: at most two decimals, within the money column's range; anything else is a clear
// message on the error page and books nothing.
TEST_F(LedgerTest, TypedAmountsAreCheckedWithAClearMessage) {
  // Blanks around the amount are allowed, but a decimal point needs digits on both sides, and
  // exponents and thousands separators are refused. The last value is well formed and fails only
  // for its size, hence the other message.
  const struct {
    const char* money;
    const char* refusal;  // nullptr: booked
  } cases[] = {
      {"10", nullptr},
      {" 12.5 ", nullptr},
      {"0.01", nullptr},
      {"ten", kAmountFormatMessage},
      {"4387.655", kAmountFormatMessage},
      {"1.", kAmountFormatMessage},
      {".5", kAmountFormatMessage},
      {"1e3", kAmountFormatMessage},
      {"1,000", kAmountFormatMessage},
      {"99999999999999999999", kAmountRangeMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.money);
    // Only the ledger is emptied. The balances run on, as the three booked amounts come to 22.51
    // of the operator's 500.
    db().Execute("delete from bank");
    auto page = BankAdd(Form(c.money, "入账"));
    if (c.refusal) {
      EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, c.refusal));
      EXPECT_TRUE(Rows().empty());
    } else {
      EXPECT_EQ(page->response().RedirectLocation(), "");
      EXPECT_EQ(Rows().size(), 2u);
    }
  }
}

TEST_F(LedgerTest, FailureBetweenTheTwoBookingsLeavesNothing) {
  // The debit's bank row is refused, as a full disk would refuse it.
  if (inst_.on_server()) {
    // Either way a negative b_money is refused by the database: by a check constraint on the
    // server, by a SQLite trigger otherwise. The member's row of +100 is accepted first, so the
    // failure falls between the two bookings.
    db().Execute("alter table bank add constraint refuse_debit check (b_money >= 0)");
  } else {
    db().Execute(
        "create trigger refuse_debit before insert on bank when new.b_money < 0 "
        "begin select raise(abort, 'disk full'); end");
  }
  // The error reaches the caller and is not turned into a message page. The member's credit,
  // already written by then, must be undone with it.
  EXPECT_THROW(BankAdd(Form("100", "入账")), Error);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Balance(member_), Money::FromWhole(20));
  EXPECT_EQ(Balance(operator_), Money::FromWhole(500));
}

TEST_F(LedgerTest, AutoBankBooksOneRowAndItsBalance) {
  auto page = inst_.PostPage("/Admin_bankadd.asp", LoggedIn(operator_, "agent1", 2));
  auto bank = page->CreateObject("velmora.Admin_bankadd");
  // AutoBank takes the amount with its sign and books it to the first account alone: 20 - 12.5 =
  // 7.5. The second account is only recorded in b_adminid.
  Call(*bank, "AutoBank",
       {Variant(int32_t{member_}), Variant(int32_t{operator_}), Variant("-12.5"), Variant("扣款"),
        Variant("note")});
  EXPECT_EQ(Rows(), (std::vector<BankRow>{{member_, operator_, "-12.5", "扣款", "note"}}));
  EXPECT_EQ(Balance(member_), Money::Parse("7.5").value());
  EXPECT_EQ(Call(*bank, "GetName", {Variant(int32_t{member_})}).ToText(), "anna");

  // A booking to an account without a row would stand for money that moved nowhere.
  EXPECT_THROW(
      Call(*bank, "AutoBank",
           {Variant(int32_t{999}), Variant(int32_t{operator_}), Variant("5"), Variant("入账"), Variant("x")}),
      Error);
  // Still the row of the first booking: the failed one left none behind.
  EXPECT_EQ(Rows().size(), 1u);
}

// Parallel deposits of one operator, each request on its own thread and connection.
class LedgerConcurrencyTest : public LedgerTest {
 protected:
  // Counts by result: booked, refused for the operator's balance, or failed with an Error. Any
  // other answer is counted nowhere, so a sum below the number of requests gives it away.
  struct Outcome {
    int booked = 0, refused = 0, failed = 0;
  };

  Outcome DepositInParallel(int requests, const std::string& amount) {
    // Atomic because the threads count into them together. They and the amount are captured by
    // reference, which holds because the threads are joined before this method returns.
    std::atomic<int> booked{0}, refused{0}, failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < requests; ++i) {
      threads.emplace_back([&] {
        try {
          auto page = BankAdd(Form(amount, "入账"));
          if (page->response().Body() == kSuccessScript) {
            ++booked;
          } else if (page->response().RedirectLocation() == ErrorRedirect(*page, kOperatorBalanceMessage)) {
            ++refused;
          }
        } catch (const Error&) {
          // A request may lose to another in the database and end with an error; that is a
          // permitted outcome. It must be caught inside the thread, since an exception leaving a
          // thread ends the whole process.
          ++failed;
        }
      });
    }
    for (auto& t : threads) t.join();
    return {booked.load(), refused.load(), failed.load()};
  }
};

TEST_F(LedgerConcurrencyTest, TwoDebitsOfOneBalanceNeverBothPass) {
  // Whether the two requests really overlap depends on timing, so the race is run five times, each
  // from a fresh operator balance of 100. The member's balance keeps growing, which is why the
  // total is taken anew in each round.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    db().Execute("delete from bank");
    db().Execute("update member set m_money=? where id=?",
                 {Variant(Money::FromWhole(100)), Variant(int32_t{operator_})});
    Money total = TotalBalance();
    Outcome outcome = DepositInParallel(2, "100");
    // The balance covers one deposit of 100. The other request may be refused or fail, but both
    // passing would take the operator to -100.
    EXPECT_EQ(outcome.booked, 1);
    EXPECT_EQ(outcome.booked + outcome.refused + outcome.failed, 2);
    EXPECT_EQ(Balance(operator_), Money());
    EXPECT_EQ(TotalBalance(), total);
    EXPECT_EQ(Rows().size(), 2u);
  }
}

TEST_F(LedgerConcurrencyTest, ManyDepositsNeverTakeTheOperatorBelowZero) {
  db().Execute("update member set m_money=? where id=?",
               {Variant(Money::FromWhole(55)), Variant(int32_t{operator_})});
  Money total = TotalBalance();
  Outcome outcome = DepositInParallel(12, "10");
  // 55 covers five deposits of 10 and leaves 5. Fewer may pass, as requests can fail against each
  // other, so the later checks are worked out from the number booked and not from five.
  EXPECT_LE(outcome.booked, 5);
  EXPECT_EQ(outcome.booked + outcome.refused + outcome.failed, 12);
  EXPECT_EQ(Balance(operator_), Money::FromWhole(55) - Money::FromWhole(10) * outcome.booked);
  EXPECT_GE(Balance(operator_), Money());
  EXPECT_EQ(TotalBalance(), total);
  // Two rows for each booking counted: a deposit that failed halfway would leave an odd row here.
  EXPECT_EQ(static_cast<int>(Rows().size()), 2 * outcome.booked);
}

// Notes longer than the ledger keeps are refused before any statement, on every database alike.
TEST_F(LedgerTest, ANoteLongerThanTheLedgerKeepsIsRefused) {
  const Money total = TotalBalance();
  auto page = BankAdd(Form("10", "入账", std::string(kMaxTypedNoteChars + 1, 'n')));
  EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, kNoteTooLongMessage));
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(TotalBalance(), total);
  EXPECT_EQ(Balance(member_), Money::FromWhole(20));

  std::string chinese;
  // The limit counts characters, not bytes: each of these takes three bytes in UTF-8, and a note
  // of the full length is still booked with the names added behind it.
  for (size_t i = 0; i < kMaxTypedNoteChars; ++i) chinese += "新";
  auto longest = BankAdd(Form("10", "入账", FormValue(chinese)));
  EXPECT_EQ(longest->response().RedirectLocation(), "");
  EXPECT_EQ(Rows().size(), 2u) << "300 Chinese characters and both names fit";

  // The page script's own AutoBank: the same columns.
  auto script = inst_.PostPage("/Admin_bankadd.asp", LoggedIn(operator_, "agent1", 2));
  auto component = script->CreateObject("velmora.Admin_bankadd");
  // Called directly, AutoBank has a limit of its own for the finished note and throws where the
  // form answers with a message. The two rows counted afterwards are those of the longest note
  // above.
  EXPECT_THROW(Call(*component, "AutoBank",
                    {Variant(static_cast<int16_t>(member_)), Variant(static_cast<int16_t>(operator_)), Variant(1.0),
                     Variant(std::string("入账")), Variant(std::string(kMaxBookingNoteChars + 1, 'n'))}),
               velmora::Error);
  EXPECT_EQ(Rows().size(), 2u);
}

}  // namespace
}  // namespace velmora::testing
