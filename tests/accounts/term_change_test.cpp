/*
 * Checks how changing a member's expiry date is charged, booked and refused, and how the
 * neighbouring account components answer. A test posts a form as a logged-in user, creates the
 * component on that page, then compares the response and the rows in member and bank with what it
 * expects. Refusals show up as a redirect carrying a message, while unconvertible input and
 * database failures surface as a thrown Error; in both cases the tests also check that the stored
 * data stayed as it was. The fixture members and the bank table are shared by the cases of a loop,
 * so loops that change them reset them first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "accounts/typed_amount.h"
#include "accounts/account_messages.h"
#include "framework/panel_id.h"
#include "platform/database/recordset.h"
#include "platform/error.h"
#include "tests/accounts/accounts_fixture.h"

namespace velmora::testing {
namespace {

// The time of day matters: midnight of 2031-01-10 is less than 365 times 24 hours later, yet the
// tests expect 365 days and a charge. Days are therefore counted from date to date, without the
// hours.
constexpr const char* kOldExpire = "2030-01-10 09:30:00";

// Holds an agent and its member anna, who has 300 and a known expiry. Change() stores its page and
// component in the fixture, so page_, component_ and View() describe the latest call and are null
// before the first one.
class TermChangeTest : public AccountsTest {
 protected:
  void SetUp() override {
    // The agent must exist first, because its id is stored with anna as her agent.
    agent_ = AddMember({.name = "agent1", .money = "1000"});
    anna_ = AddMember({.name = "anna", .money = "300", .agent = agent_});
    SetExpire(anna_, kOldExpire);
  }

  void SetExpire(int id, const std::string& when) {
    db().Execute("update member set m_expire=? where id=?", {Variant(when), Variant(int32_t{id})});
  }

  // The term form of admin_userinfo1 for member `id`; keeps the page and the component.
  void Change(int id, const std::string& form, const std::string& query = "action=save") {
    // The default login is anna's agent, so as_admin_ has to be set before the call for members
    // the agent does not own. The id goes to userinfo1 as an argument, not in the query.
    page_ = inst_.PostPage("/admin_userinfo1.asp?" + query, as_admin_ ? LoggedIn(1, "admin", 6) : LoggedIn(agent_, "agent1", 2),
                            form);
    component_ = page_->CreateObject("velmora.admin_userinfo1");
    Call(*component_, "userinfo1", {Variant(int32_t{id})});
  }
  // Builds the fields a term change reads. The old expiry travels in the form as text, so a test
  // can send one that differs from the stored value.
  static std::string DateForm(int year, int month, int day, const std::string& price = "100",
                              const std::string& old_expire = kOldExpire) {
    return "oldexpire=" + old_expire + "&year=" + std::to_string(year) + "&month=" + std::to_string(month) +
           "&day=" + std::to_string(day) + "&txtWebPrice=" + price;
  }

  // The recordset the component leaves open for the page.
  std::shared_ptr<Recordset> View() {
    // The cast gives null if the property holds some other kind of object. After a refusal the
    // recordset is still there but closed, which is why tests ask IsOpen() instead of checking for
    // null.
    return std::dynamic_pointer_cast<Recordset>(component_->GetProperty("Recordset").ToObject());
  }
  std::string Expire(int id) { return Field(id, "m_expire").ToText(); }
  // Counts the whole bank table, not one member's rows, so a loop expecting exactly one booking
  // must empty the table on each turn.
  int64_t Bookings() { return Count("select count(*) from bank"); }

  int agent_ = 0, anna_ = 0;
  bool as_admin_ = false;  // Change() as the administrator instead of anna's agent
  // Members are destroyed in reverse order, so at the end of a test component_ is released before
  // the page it was created on.
  std::unique_ptr<Page> page_;
  std::shared_ptr<Dispatch> component_;
};

// The cost is the price times the whole 365-day years between the two dates, rounded down: 364
// days cost 0, 365 and 366 cost 100, and 730 cost 200.
TEST_F(TermChangeTest, ChargesEveryWholeYearAndBooksItToTheAgent) {
  struct Case {
    int year, month, day;
    int days;
    const char* cost;
  } cases[] = {
      {2031, 1, 9, 364, "0"},
      {2031, 1, 10, 365, "100"},
      {2031, 1, 11, 366, "100"},
      {2032, 1, 10, 730, "200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    // A successful change moves the expiry, so without this reset the next case would count its
    // days from the previous case's date.
    SetExpire(anna_, kOldExpire);
    db().Execute("delete from bank");
    db().Execute("update member set m_money=? where id=?",
                 {Variant(Money::FromWhole(300)), Variant(int32_t{anna_})});
    Change(anna_, DateForm(c.year, c.month, c.day));

    EXPECT_FALSE(page_->response().ended());
    Money cost = Money::Parse(c.cost).value();
    EXPECT_EQ(Balance(anna_), Money::FromWhole(300) - cost);
    // The agent appears in the booking as b_adminid, but the money comes from the member; the
    // agent's own balance must not move.
    EXPECT_EQ(Balance(agent_), Money::FromWhole(1000));
    // Holds for the 364-day case too: a later date that costs nothing still leaves a booking, with
    // amount 0.
    ASSERT_EQ(Bookings(), 1);
    QueryResult row = db().Select("select m_id, b_adminid, b_money, b_type, b_note from bank");
    EXPECT_EQ(row.rows[0][0].ToLong(), anna_);
    EXPECT_EQ(row.rows[0][1].ToLong(), agent_);
    // A charge is booked as a negative amount, so 730 days give -200.
    EXPECT_EQ(row.rows[0][2].ToCurrency(), -cost);
    EXPECT_EQ(row.rows[0][3].ToText(), "扣款");
    EXPECT_EQ(row.rows[0][4].ToText(), "自动：agent1<-anna");
    EXPECT_EQ(Expire(anna_), DateTime::FromCivil(c.year, c.month, c.day).ToString());
    auto view = View();
    ASSERT_TRUE(view && view->IsOpen());
    ASSERT_FALSE(view->Eof());
    EXPECT_EQ(view->Field("m_name").ToText(), "anna");
    EXPECT_EQ(view->Field("agent_name").ToText(), "agent1");
  }
}

TEST_F(TermChangeTest, BalanceEqualToTheCostIsEnoughAndEndsAtZero) {
  db().Execute("update member set m_money=? where id=?",
               {Variant(Money::FromWhole(100)), Variant(int32_t{anna_})});
  // 365 days make one year, so the cost is 100 against a balance of 100. The refusal must start
  // above the balance, not at it.
  Change(anna_, DateForm(2031, 1, 10));
  EXPECT_EQ(Balance(anna_), Money());
  EXPECT_EQ(Bookings(), 1);
}

// Without an agent the balance still decides whether the change is allowed, but nothing is
// deducted and no booking is written.
TEST_F(TermChangeTest, MemberWithoutAgentIsTestedButNotBooked) {
  int carl = AddMember({.name = "carl", .money = "150"});
  SetExpire(carl, kOldExpire);
  as_admin_ = true;  // a member without an agent is the administrator's
  // 507 days make one whole year, so the cost of 100 fits within 150 and the date is accepted.
  Change(carl, DateForm(2031, 6, 1));
  EXPECT_FALSE(page_->response().ended());
  EXPECT_EQ(Bookings(), 0);
  EXPECT_EQ(Balance(carl), Money::FromWhole(150));
  EXPECT_EQ(Expire(carl), "2031-06-01");

  // The accepted change moved the term to 2031-06-01; put back, the next date is 873 days away and
  // counts as two years.
  SetExpire(carl, kOldExpire);
  Change(carl, DateForm(2032, 6, 1));  // two years cost 200 > 150
  EXPECT_EQ(page_->response().RedirectLocation(), ErrorRedirect(*page_, kTermBalanceMessage));
  EXPECT_EQ(Expire(carl), kOldExpire);
}

TEST_F(TermChangeTest, InsufficientBalanceRefusesAndChangesNothing) {
  // The span includes a leap day: 1461 days divided by 365 still gives four whole years.
  Change(anna_, DateForm(2034, 1, 10));  // four years: 400 > 300
  EXPECT_EQ(page_->response().RedirectLocation(), ErrorRedirect(*page_, kTermBalanceMessage));
  EXPECT_EQ(Bookings(), 0);
  EXPECT_EQ(Balance(anna_), Money::FromWhole(300));
  EXPECT_EQ(Expire(anna_), kOldExpire);
  EXPECT_FALSE(View()->IsOpen());
}

// Zero days take a different path from 364 days: no booking at all, not even one of 0. The date is
// still written, which drops the 09:30 from the stored value.
TEST_F(TermChangeTest, SameDateWritesTheDateWithoutCharge) {
  Change(anna_, DateForm(2030, 1, 10));
  EXPECT_FALSE(page_->response().ended());
  EXPECT_EQ(Bookings(), 0);
  EXPECT_EQ(Expire(anna_), "2030-01-10");
  EXPECT_TRUE(View()->IsOpen());
}

TEST_F(TermChangeTest, EarlierDateIsRefused) {
  // One day before the old date is the nearest value that must be refused.
  Change(anna_, DateForm(2030, 1, 9));
  EXPECT_EQ(page_->response().RedirectLocation(), ErrorRedirect(*page_, kEarlierTermMessage));
  EXPECT_EQ(Expire(anna_), kOldExpire);
  EXPECT_EQ(Bookings(), 0);
  EXPECT_FALSE(View()->IsOpen());
}

TEST_F(TermChangeTest, WithoutSaveOnlyOpensTheView) {
  // The form holds a date that would cost 100, so unchanged data shows that the action in the
  // query decides whether anything is saved.
  Change(anna_, DateForm(2031, 1, 10), "action=show");
  EXPECT_EQ(Expire(anna_), kOldExpire);
  EXPECT_EQ(Bookings(), 0);
  ASSERT_TRUE(View()->IsOpen());
  EXPECT_EQ(View()->Field("id").ToLong(), anna_);
}

// These inputs end in a thrown Error instead of a redirect. The loop needs no reset, since each
// case must leave the balance, the term and the bank table as it found them.
TEST_F(TermChangeTest, UnconvertibleInputReachesThePageAndWritesNothing) {
  struct Case {
    const char* label;
    std::string form;
  } cases[] = {
      {"impossible day", DateForm(2031, 2, 30)},
      {"negative price", DateForm(2031, 1, 10, "-100")},
      {"old date text", DateForm(2031, 1, 10, "100", "soon")},
      {"missing year", "oldexpire=2030-01-10&month=1&day=10&txtWebPrice=100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_THROW(Change(anna_, c.form), Error);
    EXPECT_EQ(Bookings(), 0);
    EXPECT_EQ(Balance(anna_), Money::FromWhole(300));
    EXPECT_EQ(Expire(anna_), kOldExpire);
  }
}

TEST_F(TermChangeTest, TypedPricesAreCheckedWithAClearMessage) {
  // Covers letters, an exponent, a point without digits after it, and five decimals where four are
  // the limit. Unlike a negative price, these give a redirect with a message.
  for (const char* price : {"abc", "100.00005", "1e2", "1.", "99.12345"}) {
    SCOPED_TRACE(price);
    Change(anna_, DateForm(2031, 1, 10, price));
    EXPECT_EQ(page_->response().RedirectLocation(), ErrorRedirect(*page_, kPriceFormatMessage));
    EXPECT_EQ(Bookings(), 0);
    EXPECT_EQ(Balance(anna_), Money::FromWhole(300));
    EXPECT_EQ(Expire(anna_), kOldExpire);
  }
}

// The form shows the stored price (four decimals in its column) and takes it back as it is.
TEST_F(TermChangeTest, TheStoredPriceWithFourDecimalsIsTakenAsShown) {
  struct Case {
    const char* stored;
    const char* balance_after;
  } cases[] = {
      {"100.1234", "199.8766"},
      {"99.5", "200.5"},
      {"0.0001", "299.9999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    db().Execute("delete from bank");
    SetExpire(anna_, kOldExpire);
    db().Execute("update member set m_money=?, m_webprice=? where id=?",
                 {Variant(Money::FromWhole(300)), Variant(Money::Parse(c.stored).value()), Variant(int32_t{anna_})});
    // Takes the text from the stored column instead of reusing the literal, so the form gets
    // whatever number of decimals the column yields.
    const std::string shown = Field(anna_, "m_webprice").ToText();
    Change(anna_, DateForm(2031, 1, 10, shown));
    EXPECT_FALSE(page_->response().ended()) << page_->response().RedirectLocation();
    // One year is charged, so the balance drops by exactly the price: 300 - 100.1234 = 199.8766.
    // Any rounding to two decimals would show here.
    EXPECT_EQ(Balance(anna_), Money::Parse(c.balance_after).value());
    EXPECT_EQ(Bookings(), 1);
    EXPECT_EQ(Expire(anna_), DateTime::FromCivil(2031, 1, 10).ToString());
  }
}

// The booking, the balance and the new term must stand or fall together; a failure while writing
// the term has to take the charge back as well.
TEST_F(TermChangeTest, FailureAfterTheChargeLeavesNothing) {
  // The new term is refused, as a full disk would refuse it.
  if (inst_.on_server()) {
    // The old term in 2030 satisfies the constraint, while the requested 2031-01-10 violates it,
    // so the update of the term is what fails.
    db().Execute("alter table member add constraint refuse_expire check (m_expire < '2031-01-01')");
  } else {
    // In SQLite, raise(abort) undoes the failing statement but leaves the transaction open, so
    // earlier writes vanish only if the caller rolls back.
    db().Execute(
        "create trigger refuse_expire before update of m_expire on member "
        "begin select raise(abort, 'disk full'); end");
  }
  EXPECT_THROW(Change(anna_, DateForm(2031, 1, 10)), Error);
  EXPECT_EQ(Bookings(), 0);
  EXPECT_EQ(Balance(anna_), Money::FromWhole(300));
  EXPECT_EQ(Expire(anna_), kOldExpire);
}

TEST_F(TermChangeTest, MissingMemberReachesThePage) {
  as_admin_ = true;
  EXPECT_THROW(Change(9999, DateForm(2031, 1, 10)), Error);
  EXPECT_EQ(Bookings(), 0);
}

// The look-ups work on a fresh component without a prior userinfo1 call, and accept the id as a
// number or as text. An id without a row throws.
TEST_F(TermChangeTest, LookUpsReturnTheRowValues) {
  db().Execute("update member set m_webprice=? where id=?",
               {Variant(Money::Parse("99.5").value()), Variant(int32_t{anna_})});
  auto page = inst_.PostPage("/admin_userinfo1.asp", LoggedIn(agent_, "agent1", 2));
  auto info = page->CreateObject("velmora.admin_userinfo1");
  EXPECT_EQ(Call(*info, "GetAgent", {Variant(int32_t{anna_})}).ToLong(), agent_);
  EXPECT_EQ(Call(*info, "GetPrice", {Variant(std::to_string(anna_))}).ToCurrency(),
            Money::Parse("99.5").value());
  EXPECT_EQ(Call(*info, "GetName", {Variant(int32_t{agent_})}).ToText(), "agent1");
  EXPECT_THROW(Call(*info, "GetName", {Variant(int32_t{9999})}), Error);
}

// Borrows the members and helpers but not Change(): velmora.Admin_userinfo4 does its work while it
// is created, taking id and action from the query, so each test builds its own page.
class AdminTermTest : public TermChangeTest {};

TEST_F(AdminTermTest, SetsAnyDateWithoutChargeAndOpensTheView) {
  // The new date lies before the stored one, which the charged term change would refuse; here it
  // is accepted and nothing is booked.
  auto page = inst_.PostPage("/Admin_userinfo4.asp?action=save&id=" + std::to_string(anna_),
                              LoggedIn(1, "admin", 6), "year=2029&month=3&day=7");
  auto info = page->CreateObject("velmora.Admin_userinfo4");
  EXPECT_EQ(Expire(anna_), "2029-03-07");
  EXPECT_EQ(Bookings(), 0);
  EXPECT_EQ(Balance(anna_), Money::FromWhole(300));
  // The property is read as "recordset" here and as "Recordset" below, so the lookup of names must
  // ignore case.
  auto view = std::dynamic_pointer_cast<Recordset>(info->GetProperty("recordset").ToObject());
  ASSERT_TRUE(view && view->IsOpen());
  EXPECT_EQ(view->Field("m_name").ToText(), "anna");
  EXPECT_EQ(Call(*info, "GetName", {Variant(int32_t{anna_})}).ToText(), "anna");
  // The method form returns the same recordset.
  EXPECT_EQ(Call(*info, "Recordset").ToObject(), info->GetProperty("Recordset").ToObject());
}

// Two ways to change nothing: a valid date without action=save is ignored, and month 13 with
// action=save throws while the component is being created.
TEST_F(AdminTermTest, WithoutSaveOrWithABadDateChangesNothing) {
  auto page = inst_.PostPage("/Admin_userinfo4.asp?id=" + std::to_string(anna_), LoggedIn(1, "admin", 6),
                              "year=2029&month=3&day=7");
  page->CreateObject("velmora.Admin_userinfo4");
  EXPECT_EQ(Expire(anna_), kOldExpire);

  auto bad = inst_.PostPage("/Admin_userinfo4.asp?action=save&id=" + std::to_string(anna_),
                             LoggedIn(1, "admin", 6), "year=2029&month=13&day=7");
  EXPECT_THROW(bad->CreateObject("velmora.Admin_userinfo4"), Error);
  EXPECT_EQ(Expire(anna_), kOldExpire);
}

// Without an id the administrator gets the (empty) view and the look-up answers; ids past 32767
// reach their rows; ids that are no 32-bit number are refused with a message.
TEST_F(AdminTermTest, IdsOfTheViewTakeThirtyTwoBitsAndNoIdOpensAnEmptyView) {
  // The id is given explicitly because the test needs one above 32767, the largest signed 16-bit
  // number.
  db().Execute(
      "insert into member (id, m_name, m_money, m_lock, m_AgentName, m_webprice, m_regdate, m_expire) "
      "values (40000, 'big', ?, 0, 0, ?, getdate(), dateadd(d, 100, getdate()))",
      {Variant(Money::FromWhole(0)), Variant(Money::FromWhole(0))});
  {
    auto page = inst_.PostPage("/Admin_userinfo4.asp", LoggedIn(1, "admin", 6));
    auto info = page->CreateObject("velmora.Admin_userinfo4");
    EXPECT_FALSE(page->response().ended()) << page->response().RedirectLocation();
    auto view = std::dynamic_pointer_cast<Recordset>(info->GetProperty("Recordset").ToObject());
    ASSERT_TRUE(view && view->IsOpen());
    EXPECT_TRUE(view->Eof());
    EXPECT_EQ(Call(*info, "GetName", {Variant(int32_t{anna_})}).ToText(), "anna");
  }
  {
    auto page = inst_.PostPage("/Admin_userinfo4.asp?action=save&id=40000", LoggedIn(1, "admin", 6),
                               "year=2029&month=3&day=7");
    auto info = page->CreateObject("velmora.Admin_userinfo4");
    EXPECT_EQ(Expire(40000), "2029-03-07");
    auto view = std::dynamic_pointer_cast<Recordset>(info->GetProperty("Recordset").ToObject());
    ASSERT_TRUE(view && view->IsOpen());
    EXPECT_EQ(view->Field("m_name").ToText(), "big");
    EXPECT_EQ(Call(*info, "GetName", {Variant("40000")}).ToText(), "big");
    // Must come before the next call, which ends in a redirect on this same page.
    EXPECT_FALSE(page->response().ended());
    // An id too large for 32 bits leaves a redirect on the page, whereas a well-formed id without
    // a row makes the look-up throw.
    Call(*info, "GetName", {Variant("9999999999999")});
    EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, kInvalidIdMessage));
  }
  // Without an id an agent still sees nothing: account 0 is none of its members.
  {
    auto page = inst_.PostPage("/Admin_userinfo4.asp", LoggedIn(agent_, "agent1", 2));
    page->CreateObject("velmora.Admin_userinfo4");
    EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, kNoAccessMessage));
  }
  // The values fail in different ways: no number at all, an exponent form far out of range, a
  // number above 2147483647, and one that exceeds even 64 bits.
  for (const char* id : {"abc", "1e308", "9999999999999", "99999999999999999999"}) {
    SCOPED_TRACE(id);
    auto page = inst_.PostPage(std::string("/Admin_userinfo4.asp?action=save&id=") + id, LoggedIn(1, "admin", 6),
                               "year=2029&month=3&day=7");
    page->CreateObject("velmora.Admin_userinfo4");
    EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, kInvalidIdMessage));
  }
  EXPECT_EQ(Expire(anna_), kOldExpire);
}

class CommonFilesTest : public AccountsTest {};

// Values other than 1 and 2 leave the stored set alone. The empty and missing fields start from 2,
// so a silent fallback to 1 would be noticed; "2.0" counts as 2, so the field is read as a number
// and not compared as text.
TEST_F(CommonFilesTest, SetsTheSetOnlyForOneOrTwo) {
  int anna = AddMember({.name = "anna"});
  struct Case {
    const char* form;
    int before, after;
  } cases[] = {
      {"mr=2", 1, 2}, {"mr=1", 2, 1}, {"mr=", 2, 2},    {"", 2, 2},
      {"mr=3", 1, 1}, {"mr=x", 1, 1}, {"mr=2.0", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    // Sets the starting value on every member, since the cases share one database and each begins
    // from its own value.
    db().Execute("update member set shuju=?", {Variant(int32_t{c.before})});
    auto page = inst_.PostPage("/admin_userinfo3.asp", LoggedIn(1, "admin", 6), c.form);
    Call(*page->CreateObject("velmora.admin_userinfo3"), "admin_access", {Variant(int32_t{anna})});
    EXPECT_EQ(Field(anna, "shuju").ToLong(), c.after);
  }
}

class PriceBoundsTest : public AccountsTest {};

// Each call refuses at once and appends the bound to the message. The bound may be text, currency
// or an integer, and 120.5 appears without padded zeros; PRICEYZ shows that method names ignore
// case.
TEST_F(PriceBoundsTest, RefusalsNameTheBound) {
  struct Case {
    const char* method;
    Variant bound;
    std::string message;
  } cases[] = {
      {"priceyz", Variant("50"), std::string(kPriceTooLowMessage) + "50元"},
      {"priceyz1", Variant(Money::Parse("120.5").value()), std::string(kPriceTooHighMessage) + "120.5元"},
      {"PRICEYZ", Variant(int32_t{7}), std::string(kPriceTooLowMessage) + "7元"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // A new page for each case, so that a redirect left by the previous one cannot satisfy the
    // check.
    auto page = inst_.PostPage("/Admin_userinfo.asp", LoggedIn(2, "agent1", 2));
    Call(*page->CreateObject("velmora.Admin_userinfo"), c.method, {c.bound});
    EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, c.message));
  }
}

}  // namespace
}  // namespace velmora::testing
