/*
 * Checks the form rules for e-mail addresses and telephone numbers, then runs the contact, renewal
 * and password components against a test installation. The form test calls ContactProblem directly
 * and needs no database. The others arrange member rows, post a page with a logged-in session,
 * create the component on that page, call one method and read the outcome from the member, bank
 * and audit_log tables and the conn.asp files. "anna_Eng" is a language edition of "anna": the
 * rows are tied by the name alone, and renewal and password reset must reach both.
 */
#include <gtest/gtest.h>

#include <string>

#include "accounts/account_messages.h"
#include "accounts/contact_details.h"
#include "accounts/own_renewal.h"
#include "tests/accounts/accounts_fixture.h"

namespace velmora::testing {
namespace {

TEST(ContactFormTest, AddressesAndNumbersAreCheckedForForm) {
  // A null problem means the pair is accepted. Both fields may be empty. An address needs a dot in
  // its domain, no empty part before the @ and no line break or second address; a telephone number
  // may hold signs and brackets but needs digits, no letters and fewer than the 31 characters
  // tried here.
  const struct {
    const char* email;
    const char* phone;
    const char* problem;
  } cases[] = {
      {"", "", nullptr},
      {"anna@example.com", "+86 (10) 6552-1234", nullptr},
      {"a.b+shop@mail.example.cn", "13800138000", nullptr},
      {"anna", "", kEmailFormMessage},
      {"anna@localhost", "", kEmailFormMessage},
      {"an..na@example.com", "", kEmailFormMessage},
      {".anna@example.com", "", kEmailFormMessage},
      {"anna@-example.com", "", kEmailFormMessage},
      {"anna@example.com, bob@example.com", "", kEmailFormMessage},
      {"anna@exa mple.com", "", kEmailFormMessage},
      {"anna@example.com\r\nBcc: x@y.z", "", kEmailFormMessage},
      {"", "0086-10-6552 1234 ext", kPhoneFormMessage},
      {"", "1234567890123456789012345678901", kPhoneFormMessage},
      {"", "+-()", kPhoneFormMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.email) + " / " + c.phone);
    const char* problem = ContactProblem(c.email, c.phone);
    // EXPECT_STREQ compares the text, not the pointers, and takes null as equal only to null, so
    // an accepted pair cannot pass for an empty message.
    EXPECT_STREQ(problem, c.problem);
  }
}

class ContactAndRenewalTest : public AccountsTest {};

TEST_F(ContactAndRenewalTest, TheMemberItsAgentAndTheAdministratorChangeContactDetailsWithAnAuditRow) {
  int agent = AddMember({.name = "agent1"});
  db().Execute("update member set m_level=2 where id=?", {Variant(int32_t{agent})});
  int anna = AddMember({.name = "anna", .agent = agent});
  int other = AddMember({.name = "other"});
  const struct {
    int caller;
    int level;
    const char* email;
    bool saved;
  } cases[] = {{anna, 1, "anna@example.com", true}, {agent, 2, "shop@example.com", true},
               {1, 6, "admin-set@example.com", true}, {other, 1, "evil@example.com", false}};
  // The cases work on the same row of anna, one after another. Each address differs, so the audit
  // count finds exactly the row of its own case, and the refused one comes last to show that the
  // administrator's address is not overwritten.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email);
    auto page = inst_.PostPage("/index.asp", LoggedIn(c.caller, "x", c.level),
                               std::string("email=") + FormValue(c.email) + "&phone=010-1234");
    auto contact = page->CreateObject("velmora.ContactDetails");
    Variant problem = Call(*contact, "Save", {Variant(int32_t{anna})});
    if (c.saved) {
      EXPECT_EQ(problem.TextOrEmpty(), "");
      EXPECT_EQ(Field(anna, "m_email").ToText(), c.email);
      EXPECT_EQ(Count("select count(*) from audit_log where al_action='contact' and al_actor=? and al_after like ?",
                      {Variant(int32_t{c.caller}), Variant(std::string("email=") + c.email + "%")}),
                1);
    } else {
      EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, kNoAccessMessage));
      EXPECT_NE(Field(anna, "m_email").ToText(), c.email);
    }
  }
}

TEST_F(ContactAndRenewalTest, ALockedMemberRenewsFromItsBalanceAndItsSiteAndEditionOpen) {
  inst_.WriteFile("Home/close.asp", "CLOSED");
  inst_.WriteFile("Home/open.asp", "OPEN");
  int agent = AddMember({.name = "agent1"});
  int anna = AddMember({.name = "anna", .money = "250", .lock = 1, .agent = agent, .expire_days = -10, .price = "100"});
  // The edition has no price and no balance of its own. Its term and lock must follow from anna's
  // payment.
  int anna_eng = AddMember({.name = "anna_Eng", .lock = 1, .expire_days = -10});
  inst_.WriteFile("Home/anna/conn.asp", "CLOSED");
  inst_.WriteFile("Home/anna_Eng/conn.asp", "CLOSED");
  int poor = AddMember({.name = "poor", .money = "99", .expire_days = 3, .price = "100"});

  auto renew = [&](int id, const std::string& name) {
    auto page = inst_.PostPage("/index.asp", LoggedIn(id, name, 1), "renew=1");
    auto renewal = page->CreateObject("velmora.OwnRenewal");
    return Call(*renewal, "Renew").TextOrEmpty();
  };
  // Read before the renewal, which moves m_expire; afterwards the same query would give a year too
  // much.
  const std::string next = db().Scalar("select dateadd(yy, 1, m_expire) from member where id=?",
                                       {Variant(int32_t{anna})}).ToText();
  EXPECT_EQ(renew(anna, "anna"), "");
  // 250 less the yearly price of 100 leaves 150. The ledger shows it as one row of -100 on the
  // member, with its agent as the one who booked it.
  EXPECT_EQ(Balance(anna).ToString(), "150");
  EXPECT_EQ(Count("select count(*) from bank where m_id=? and b_money=? and b_adminid=? and b_note=?",
                  {Variant(int32_t{anna}), Variant(Money::Parse("-100").value()), Variant(int32_t{agent}),
                   Variant("自动：agent1<-anna")}),
            1);
  for (int id : {anna, anna_eng}) {
    EXPECT_EQ(Field(id, "m_expire").ToText(), next);
  }
  // A year from an end ten days past still lies ahead: the lock ends, for the edition too.
  EXPECT_EQ(Field(anna, "m_lock").ToLong(), 0);
  EXPECT_EQ(Field(anna_eng, "m_lock").ToLong(), 0);
  EXPECT_EQ(inst_.ReadFile("Home/anna/conn.asp"), "OPEN");
  EXPECT_EQ(inst_.ReadFile("Home/anna_Eng/conn.asp"), "OPEN");

  // 99 is one short of the price, so nothing may change: neither the balance nor the ledger.
  EXPECT_EQ(renew(poor, "poor"), kOwnRenewalBalanceMessage);
  EXPECT_EQ(Balance(poor).ToString(), "99");
  EXPECT_EQ(Count("select count(*) from bank where m_id=?", {Variant(int32_t{poor})}), 0);
}

TEST_F(ContactAndRenewalTest, APasswordResetForAMemberAppliesToItsEditions) {
  AddMember({.name = "admin"});
  int anna = AddMember({.name = "anna"});
  int anna_eng = AddMember({.name = "anna_Eng"});
  auto page = inst_.PostPage("/Admin_password.asp", LoggedIn(1, "admin", 6));
  auto pw = page->CreateObject("velmora.PasswordChange");
  const std::string fresh = Call(*pw, "Reset", {Variant(int32_t{anna})}).TextOrEmpty();
  // Must stop the test here: with an empty password the last query would search for "%%", which
  // matches any text, and its count would say nothing.
  ASSERT_FALSE(fresh.empty());
  EXPECT_EQ(Field(anna, "m_password").ToText(), Field(anna_eng, "m_password").ToText());
  EXPECT_EQ(Count("select count(*) from audit_log where al_action='password_reset' and al_target=? and al_actor=1",
                  {Variant(int32_t{anna})}),
            1);
  // The audit row tells who reset whose password; the new password itself must not appear in it.
  EXPECT_EQ(Count("select count(*) from audit_log where al_after like ?", {Variant("%" + fresh + "%")}), 0);
}

}  // namespace
}  // namespace velmora::testing
