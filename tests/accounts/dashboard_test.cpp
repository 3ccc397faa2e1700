// The home page's figures for each level, on a real database: what each account sees, where the
// thirty days end, and balances summed exactly.
#include <gtest/gtest.h>

#include <string>

#include "accounts/dashboard.h"
#include "platform/database/recordset.h"
#include "tests/accounts/accounts_fixture.h"

namespace velmora::testing {
namespace {

// Fixture with one administrator, two agents and four members, spread so that each figure differs
// between what the administrator, an agent and a single member may see.
class DashboardTest : public AccountsTest {
 protected:
  void SetUp() override {
    admin_ = AddMember({.name = "root", .money = "1000.10"});
    agent_ = AddMember({.name = "seller", .money = "200.20"});
    other_agent_ = AddMember({.name = "other", .money = "0.05"});
    // The levels written here match the ones the cases later pass to LoggedIn, so row and session
    // agree.
    db().Execute("update member set m_level=6 where id=?", {Variant(int32_t{admin_})});
    db().Execute("update member set m_level=2 where id in (?, ?)", {Variant(int32_t{agent_}), Variant(int32_t{other_agent_})});
    // 29 and 31 days lie on either side of the thirty-day limit, and the member at -1 has already
    // ended, so of this agent's three members only "soon" counts as ending.
    AddMember({.name = "soon", .money = "0.10", .agent = agent_, .expire_days = 29});
    AddMember({.name = "later", .money = "0.20", .agent = agent_, .expire_days = 31});
    AddMember({.name = "ended", .agent = agent_, .expire_days = -1});
    AddMember({.name = "foreign_soon", .money = "3", .agent = other_agent_, .expire_days = 5});
    db().Execute("insert into website (m_id, w_templet) values (?, 'blue')", {Variant(int32_t{IdOf("soon")})});
    db().Execute("insert into website (m_id, w_templet) values (?, 'blue')", {Variant(int32_t{IdOf("foreign_soon")})});
    db().Execute("insert into bank (m_id, b_adminid, b_money, b_type, b_note) values (?, ?, 10000, 'x', 'to soon')",
                 {Variant(int32_t{IdOf("soon")}), Variant(int32_t{agent_})});
    db().Execute("insert into bank (m_id, b_adminid, b_money, b_type, b_note) values (?, ?, 10000, 'x', 'to foreign')",
                 {Variant(int32_t{IdOf("foreign_soon")}), Variant(int32_t{other_agent_})});
  }

  struct Figures {
    std::string members, agents, sites, ending, balance, ending_names, booking_notes;
  };

  // Opens a page for the given login and reads the figures from one Dashboard object. The two list
  // methods are flattened into strings with ";" after each row, so one comparison checks both
  // content and order.
  Figures FiguresOf(int id, const std::string& name, int level) {
    auto page = inst_.BeginPage("/index.asp", LoggedIn(id, name, level));
    auto board = page->CreateObject("velmora.Dashboard");
    Figures f;
    f.members = board->GetProperty("Members").TextOrEmpty();
    f.agents = board->GetProperty("Agents").TextOrEmpty();
    f.sites = board->GetProperty("Sites").TextOrEmpty();
    f.ending = board->GetProperty("EndingSoon").TextOrEmpty();
    f.balance = board->GetProperty("Balance").TextOrEmpty();
    for (const auto& [method, out, column] : {std::tuple{"Ending", &f.ending_names, "m_name"},
                                              std::tuple{"Bookings", &f.booking_notes, "b_note"}}) {
      Variant rows = Call(*board, method);
      // The reference cast throws if the method returns anything but a recordset. The Variant
      // stays in a local so that the object outlives the loop.
      auto& recordset = dynamic_cast<Recordset&>(*rows.ToObject());
      for (; !recordset.Eof(); recordset.MoveNext()) *out += recordset.Field(column).TextOrEmpty() + ";";
    }
    return f;
  }

  int admin_ = 0, agent_ = 0, other_agent_ = 0;
};

// The administrator's balance covers all seven accounts: 1000.10 + 200.20 + 0.05 + 0.10 + 0.20 + 3
// = 1203.65, with "ended" adding nothing. The agent's 200.2 is its own money without its members'.
// The four members and two agents are counted apart, and the administrator is in neither count.
// Bookings come back with the later insert first.
TEST_F(DashboardTest, EachLevelSeesItsOwn) {
  const int soon = IdOf("soon");
  const struct {
    int id;
    std::string name;
    int level;
    Figures expected;
  } cases[] = {
      {admin_, "root", 6, {"4", "2", "2", "2", "1203.65", "foreign_soon;soon;", "to foreign;to soon;"}},
      {agent_, "seller", 2, {"3", "0", "1", "1", "200.2", "soon;", "to soon;"}},
      {soon, "soon", 1, {"1", "0", "1", "1", "0.1", "soon;", "to soon;"}},
      {IdOf("later"), "later", 1, {"1", "0", "0", "0", "0.2", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Figures f = FiguresOf(c.id, c.name, c.level);
    EXPECT_EQ(f.members, c.expected.members);
    EXPECT_EQ(f.agents, c.expected.agents);
    EXPECT_EQ(f.sites, c.expected.sites);
    EXPECT_EQ(f.ending, c.expected.ending);
    EXPECT_EQ(f.balance, c.expected.balance);
    EXPECT_EQ(f.ending_names, c.expected.ending_names);
    EXPECT_EQ(f.booking_notes, c.expected.booking_notes);
  }
}

// Creating the object is enough to trigger the refusal; no property is read. The rfind call with
// position 0 tests only the prefix, leaving the message text open.
TEST_F(DashboardTest, NobodyLoggedInIsRefused) {
  auto page = inst_.BeginPage("/index.asp", inst_.host().NewSession());
  page->CreateObject("velmora.Dashboard");
  EXPECT_EQ(page->response().RedirectLocation().rfind("error.asp?msg=", 0), 0u);
}

}  // namespace
}  // namespace velmora::testing
