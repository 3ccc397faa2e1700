// Who may act on which account: every component that changes an account refuses, through the error
// page and without changing anything, a caller who may not manage the account the request names.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "accounts/account_messages.h"
#include "tests/accounts/accounts_fixture.h"

namespace velmora::testing {
namespace {

// Sets up one administrator and two agents with one member apiece: anna belongs to agent1, bob to
// agent2. This gives agent1 both an account it may manage and a like one it may not, so a refusal
// can be put down to ownership alone.
class AccountAccessTest : public AccountsTest {
 protected:
  void SetUp() override {
    admin_ = AddMember({.name = "admin", .money = "1000"});
    // AddMember has no level field, so levels are written afterwards: 6 for the administrator, 2
    // for the agents.
    db().Execute("update member set m_level=6 where id=?", {Variant(int32_t{admin_})});
    agent1_ = AddMember({.name = "agent1", .money = "1000"});
    agent2_ = AddMember({.name = "agent2", .money = "1000"});
    db().Execute("update member set m_level=2 where id in (?, ?)", {Variant(int32_t{agent1_}), Variant(int32_t{agent2_})});
    anna_ = AddMember({.name = "anna", .money = "500", .agent = agent1_});
    bob_ = AddMember({.name = "bob", .money = "500", .agent = agent2_});
  }

  // The caller of an action. The id, name and level go into the session through LoggedIn; the
  // label serves the failure trace.
  struct Role {
    const char* label;
    int id;
    std::string name;
    int level;
  };

  // Everything the actions below may change, as one text to compare before and after.
  std::string State() {
    // Rows come in id order and values are separated by "|", so equal texts mean equal data:
    // without the separator, "1" and "23" would read like "12" and "3". The number of bank rows is
    // added so that a booking shows even if no member row changed.
    std::string state;
    for (const auto& row : db().Select("select id, m_money, m_lock, shuju, m_expire from member order by id").rows) {
      for (const Variant& v : row) state += v.ToText() + "|";
      state += "\n";
    }
    return state + "bank rows: " + std::to_string(Count("select count(*) from bank"));
  }

  // A booking of 10 of the given kind by `r` for account `target`.
  std::unique_ptr<Page> BankAdd(const Role& r, int target, const std::string& kind) {
    // The kind is Chinese text and must be percent-encoded in the installation's code page, which
    // FormValue does. The target travels in the form, while the method argument is the caller's
    // own id.
    auto page = inst_.PostPage("/Admin_bankadd.asp?action=save", LoggedIn(r.id, r.name, r.level),
                               "txtMoney=10&selType=" + FormValue(kind) + "&selMember=" + std::to_string(target));
    Call(*page->CreateObject("velmora.Admin_bankadd"), "bankadd", {Variant(int32_t{r.id})});
    return page;
  }

  // The database assigns the ids, so they are known only after SetUp.
  int admin_ = 0, agent1_ = 0, agent2_ = 0, anna_ = 0, bob_ = 0;
};

// Runs the actions against a table of caller and target pairs. Refusal must show as the redirect
// to the no-access message, with the data unchanged.
TEST_F(AccountAccessTest, EachActionIsRefusedForAccountsTheCallerMayNotManage) {
  using Action = std::function<std::unique_ptr<Page>(const Role&, int target)>;
  struct Named {
    const char* label;
    Action run;
  };
  const std::vector<Named> actions = {
      {"deposit", [&](const Role& r, int target) { return BankAdd(r, target, "入账"); }},
      {"deduction", [&](const Role& r, int target) { return BankAdd(r, target, "扣款"); }},
      {"term",
       [&](const Role& r, int target) {
         // Read again on every run, because an earlier allowed run may have moved the term and the
         // form has to send the current one.
         std::string expire = Field(target, "m_expire").ToText();
         auto page = inst_.PostPage("/admin_userinfo1.asp?action=save", LoggedIn(r.id, r.name, r.level),
                                     "oldexpire=" + expire + "&year=2040&month=1&day=1&txtWebPrice=0");
         Call(*page->CreateObject("velmora.admin_userinfo1"), "userinfo1", {Variant(int32_t{target})});
         return page;
       }},
      {"common set",
       [&](const Role& r, int target) {
         auto page = inst_.PostPage("/admin_userinfo3.asp", LoggedIn(r.id, r.name, r.level), "mr=2");
         Call(*page->CreateObject("velmora.admin_userinfo3"), "admin_access", {Variant(int32_t{target})});
         return page;
       }},
      {"lock",
       [&](const Role& r, int target) {
         // Names another account first and the target second. For agent1 on bob the list is
         // "anna,bob": a permitted account precedes the forbidden one, so the unchanged state also
         // proves that anna was not locked before the refusal.
         auto page = inst_.PostPage("/admin_userco.asp", LoggedIn(r.id, r.name, r.level),
                                     "txtaction=lock&isNotUse=" + std::to_string(anna_ == target ? bob_ : anna_) +
                                         "," + std::to_string(target));
         // Creating the object does the work here; no method is called.
         page->CreateObject("velmora.admin_userco");
         return page;
       }},
  };
  const Role admin{"admin", admin_, "admin", 6}, agent1{"agent1", agent1_, "agent1", 2},
      anna{"anna", anna_, "anna", 1};
  struct Case {
    Role role;
    int target;
    bool allowed;
  };
  // Besides foreign members, the table covers accounts above and beside the caller: an agent on
  // the administrator or the other agent, and a member on her own agent. The id 9999 stands for an
  // account that does not exist and must be refused in the same way.
  const std::vector<Case> cases = {
      {admin, anna_, true},    {admin, bob_, true},     {admin, agent2_, true},
      {agent1, anna_, true},   {agent1, agent1_, true}, {agent1, bob_, false},
      {agent1, admin_, false}, {agent1, agent2_, false}, {agent1, 9999, false},
      {anna, anna_, true},     {anna, bob_, false},     {anna, agent1_, false},
  };
  for (const Named& action : actions) {
    for (const Case& c : cases) {
      // Locking names two accounts; the first is one the caller may manage only for the admin.
      if (std::string(action.label) == "lock" && c.role.level < 6 && c.allowed) continue;
      SCOPED_TRACE(std::string(action.label) + ": " + c.role.label + " on account " + std::to_string(c.target));
      // Taken anew for each case, since the cases share one database and allowed ones may change
      // it.
      const std::string before = State();
      auto page = action.run(c.role, c.target);
      // Compares the exact address, because an allowed action may also redirect somewhere else.
      const bool refused = page->response().RedirectLocation() == ErrorRedirect(*page, kNoAccessMessage);
      EXPECT_EQ(refused, !c.allowed) << page->response().RedirectLocation();
      if (!c.allowed) {
        EXPECT_EQ(State(), before);
      }
    }
  }
}

// The message shows which rule refused. agent1 manages anna and so gets as far as the
// administrator-only rule, whereas agent2 is already stopped by the account check.
TEST_F(AccountAccessTest, AnUnchargedTermIsTheAdministratorsAlone) {
  struct Case {
    const char* label;
    int id;
    std::string name;
    int level;
    std::string message;  // empty: saved
  } cases[] = {
      {"admin", admin_, "admin", 6, ""},
      {"own agent", agent1_, "agent1", 2, kAdministratorOnlyMessage},
      {"other agent", agent2_, "agent2", 2, kNoAccessMessage},
      {"the member", anna_, "anna", 1, kAdministratorOnlyMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Puts the term back before each case; the administrator's case saves 2040-01-01, which would
    // otherwise spoil the later comparison with 2030-01-01.
    db().Execute("update member set m_expire='2030-01-01' where id=?", {Variant(int32_t{anna_})});
    auto page = inst_.PostPage("/Admin_userinfo4.asp?action=save&id=" + std::to_string(anna_),
                                LoggedIn(c.id, c.name, c.level), "year=2040&month=1&day=1");
    page->CreateObject("velmora.Admin_userinfo4");
    if (c.message.empty()) {
      // A successful save leaves the page running, while a refusal ends in a redirect.
      EXPECT_FALSE(page->response().ended());
      EXPECT_EQ(Field(anna_, "m_expire").ToText(), "2040-01-01");
    } else {
      EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, c.message));
      EXPECT_EQ(Field(anna_, "m_expire").ToText(), "2030-01-01");
    }
  }
}

}  // namespace
}  // namespace velmora::testing
