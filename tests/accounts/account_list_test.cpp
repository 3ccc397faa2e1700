// The member and agent lists: narrowings, orders, paging and the CSV download, on the real database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/account_list.h"
#include "accounts/account_messages.h"
#include "accounts/csv_text.h"
#include "platform/database/recordset.h"
#include "tests/accounts/accounts_fixture.h"

namespace velmora::testing {
namespace {

using Names = std::vector<std::string>;

// Eight rows give every narrowing and order its own answer: two agents, one of them locked, and
// six members spread over both agents, with terms ending from three days ago to 200 days ahead and
// balances from -2 to 30. The expected names in the tests follow from these rows, so a changed
// value here changes several cases below.
class AccountListTest : public AccountsTest {
 protected:
  void SetUp() override {
    agent1_ = AddMember({.name = "agent1", .money = "500"});
    agent2_ = AddMember({.name = "agent2", .money = "20", .lock = 1});
    // AddMember leaves m_level at its default, so the agents are raised to level 2 afterwards.
    // That level puts them in the answer of Agents and keeps them out of Members; agent2 is
    // locked, yet "locked" in Members names only dora and fay.
    db().Execute("update member set m_level=2 where id in (?, ?)", {Variant(int32_t{agent1_}), Variant(int32_t{agent2_})});
    AddMember({.name = "anna", .money = "30", .agent = agent1_, .expire_days = 5});
    AddMember({.name = "Bert", .money = "10", .agent = agent1_, .expire_days = 50});
    AddMember({.name = "carl", .money = "0", .agent = agent2_, .expire_days = 1, .regdate_days = -6});
    AddMember({.name = "dora", .money = "5", .lock = 1, .agent = agent2_, .expire_days = 200});
    AddMember({.name = "emil", .money = "-2", .agent = agent1_, .expire_days = -3});
    AddMember({.name = "fay", .money = "7", .lock = 1, .agent = agent1_, .expire_days = -1});
    // carl: on a trial, exactly seven days after his registration.
    db().Execute("update member set m_expire=dateadd(d, 7, m_regdate) where m_name='carl'");
  }

  // The names that list `method` gives the caller, page by page as the paging goes.
  std::vector<std::string> ListedNames(int caller, int code, const std::string& method, Args args) {
    // Each call gets a page and a session of its own, so no narrowing or order carries over from
    // one case to the next.
    auto page = inst_.BeginPage("/Admin_User.asp", LoggedIn(caller, "x", code));
    auto list = page->CreateObject("velmora.AccountList");
    Variant rs = Call(*list, method, args);
    std::vector<std::string> names;
    // A refused caller gets something other than a recordset. The marker keeps that apart from a
    // list that is merely empty, which would return no names.
    if (!rs.IsObject()) return {"(refused)"};
    auto& rows = dynamic_cast<Recordset&>(*rs.ToObject());
    for (; !rows.Eof(); rows.MoveNext()) names.push_back(rows.Field("m_name").ToText());
    return names;
  }

  std::string Csv(int caller, int code, const std::string& method, Args args, Page** kept = nullptr) {
    // The page is kept in the fixture because `kept` points into it after this method returns. A
    // second call replaces page_, and a pointer handed out earlier then dangles.
    page_ = inst_.BeginPage("/Admin_User.asp?export=csv", LoggedIn(caller, "x", code));
    auto list = page_->CreateObject("velmora.AccountList");
    Call(*list, method, args);
    if (kept) *kept = page_.get();
    return page_->response().Body();
  }

  // The member's term end as the CSV writes it.
  std::string Date(const std::string& name) { return Field(IdOf(name), "m_expire").ToDate().ToSqlText().substr(0, 10); }

  int agent1_ = 0, agent2_ = 0;
  std::unique_ptr<Page> page_;
};

// The arguments of Members are, in order, search text, page number, narrowing, sort, days and
// agent. The ending narrowing takes 30 days unless told otherwise: anna (5) and carl (1) are in,
// Bert (50) joins only at 60, and a days value that is not a number falls back to 30. Unknown
// narrowings and sorts are ignored, not refused. emil's term also ran seven days, from ten days
// ago to three days ago, but it has ended and he is not on the trial list.
TEST_F(AccountListTest, FiltersAndOrders) {
  const std::string a1 = std::to_string(agent1_), a2 = std::to_string(agent2_);
  const struct {
    const char* what;
    int caller;
    int code;
    std::string method;
    Args args;
    Names names;
  } cases[] = {
      {"all", 1, 6, "Members", {Variant(""), Variant(1)}, {"anna", "Bert", "carl", "dora", "emil", "fay"}},
      {"trial", 1, 6, "Members", {Variant(""), Variant(1), Variant("trial")}, {"carl"}},
      {"trial as the notices", 1, 6, "Members", {Variant(""), Variant(1), Variant("3")}, {"carl"}},
      {"expired", 1, 6, "Members", {Variant(""), Variant(1), Variant("expired")}, {"emil", "fay"}},
      {"expired not locked", 1, 6, "Members", {Variant(""), Variant(1), Variant("14")}, {"emil"}},
      {"ending in 30 days (default)", 1, 6, "Members", {Variant(""), Variant(1), Variant("ending")}, {"anna", "carl"}},
      {"ending in 60 days", 1, 6, "Members",
       {Variant(""), Variant(1), Variant("ending"), Variant(""), Variant("60")}, {"anna", "Bert", "carl"}},
      {"ending, days not a number", 1, 6, "Members",
       {Variant(""), Variant(1), Variant("ending"), Variant(""), Variant("1;drop table member")}, {"anna", "carl"}},
      {"locked", 1, 6, "Members", {Variant(""), Variant(1), Variant("locked")}, {"dora", "fay"}},
      {"by agent", 1, 6, "Members",
       {Variant(""), Variant(1), Variant(""), Variant(""), Variant(""), Variant(a2)}, {"carl", "dora"}},
      {"by agent and expired", 1, 6, "Members",
       {Variant(""), Variant(1), Variant("expired"), Variant(""), Variant(""), Variant(a1)}, {"emil", "fay"}},
      {"an agent sees its own only, whatever agent it asks for", agent2_, 2, "Members",
       {Variant(""), Variant(1), Variant(""), Variant(""), Variant(""), Variant(a1)}, {"carl", "dora"}},
      {"unknown filter lists all", 1, 6, "Members",
       {Variant(""), Variant(1), Variant("1=1) or (1=1")}, {"anna", "Bert", "carl", "dora", "emil", "fay"}},
      {"search and locked", 1, 6, "Members", {Variant("A"), Variant(1), Variant("locked")}, {"dora", "fay"}},
      {"by name", 1, 6, "Members", {Variant(""), Variant(1), Variant(""), Variant("name_desc")},
       {"fay", "emil", "dora", "carl", "Bert", "anna"}},
      {"by term end", 1, 6, "Members", {Variant(""), Variant(1), Variant(""), Variant("expire")},
       {"emil", "fay", "carl", "anna", "Bert", "dora"}},
      {"by balance, highest first", 1, 6, "Members", {Variant(""), Variant(1), Variant(""), Variant("money_desc")},
       {"anna", "Bert", "fay", "dora", "carl", "emil"}},
      {"unknown sort keeps creation", 1, 6, "Members", {Variant(""), Variant(1), Variant(""), Variant("m_money; --")},
       {"anna", "Bert", "carl", "dora", "emil", "fay"}},
      {"agents", 1, 6, "Agents", {Variant(""), Variant(1)}, {"agent1", "agent2"}},
      {"locked agents", 1, 6, "Agents", {Variant(""), Variant(1), Variant("locked")}, {"agent2"}},
      {"agents by balance", 1, 6, "Agents", {Variant(""), Variant(1), Variant(""), Variant("money")},
       {"agent2", "agent1"}},
      {"agents for an agent", agent1_, 2, "Agents", {Variant(""), Variant(1)}, {"(refused)"}},
  };
  // The names are compared in sequence, so a case without a sort also checks that rows come in the
  // order they were created. The descending name order puts Bert before anna, which holds only if
  // case is ignored; by byte values the capital B would come last.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ListedNames(c.caller, c.code, c.method, c.args), c.names);
  }
}

TEST_F(AccountListTest, PagingKeepsTheOrder) {
  // The zero padding makes the text order of the names equal to their number order: without it
  // "p10" would sort before "p9". All 25 are locked, so with dora and fay the narrowing finds 27;
  // the locked agent is not counted.
  for (int i = 0; i < 25; ++i) AddMember({.name = "p" + std::string(i < 10 ? "0" : "") + std::to_string(i), .lock = 1});
  auto page = inst_.BeginPage("/Admin_User.asp", LoggedIn(1, "admin", 6));
  auto list = page->CreateObject("velmora.AccountList");
  // Page 2 is asked for together with a narrowing and a sort, so both must be applied before the
  // rows are cut into pages. With 20 rows to a page, 27 rows leave 7 for this one.
  Variant rs = Call(*list, "Members", {Variant(""), Variant(2), Variant("locked"), Variant("name_desc")});
  auto& rows = dynamic_cast<Recordset&>(*rs.ToObject());
  std::vector<std::string> names;
  for (; !rows.Eof(); rows.MoveNext()) names.push_back(rows.Field("m_name").ToText());
  // 27 locked: p24..p05 on page 1, then p04..p00, fay and dora.
  EXPECT_EQ(names, (Names{"p04", "p03", "p02", "p01", "p00", "fay", "dora"}));
  // Total counts the whole narrowed list, not the seven rows of this page, and PageCount is 27 /
  // 20 rounded up. The properties are read from the same component after the call, which keeps the
  // values of its last list.
  EXPECT_EQ(list->GetProperty("Total").ToLong(), 27);
  EXPECT_EQ(list->GetProperty("PageCount").ToLong(), 2);
  EXPECT_EQ(list->GetProperty("Type").ToText(), "locked");
  EXPECT_EQ(list->GetProperty("Sort").ToText(), "name_desc");
}

// A comma, a quote or a line break puts the field in quotes, with inner quotes doubled. A leading
// = or @ gets an apostrophe first, and the quotes go around that: @x,y becomes '@x,y and then
// "'@x,y". The flag false turns the apostrophe off, so a negative amount such as -2.50 stays a
// number.
TEST(CsvText, QuotesWhatSpreadsheetsWouldSplitOrRun) {
  const struct {
    CsvField field;
    std::string out;
  } cases[] = {
      {{"anna"}, "anna"},
      {{"a,b"}, "\"a,b\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"two\r\nlines"}, "\"two\r\nlines\""},
      {{"\xE5\xAE\x89\xE5\xA8\x9C"}, "\xE5\xAE\x89\xE5\xA8\x9C"},
      {{"=1+1"}, "'=1+1"},
      {{"@x,y"}, "\"'@x,y\""},
      {{"-2.50", false}, "-2.50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field.text);
    // CsvLine ends its line with CR LF itself; callers that join lines add nothing between them.
    EXPECT_EQ(CsvLine({c.field}), c.out + "\r\n");
  }
}

TEST_F(AccountListTest, CsvHoldsTheListAsShownInUtf8) {
  // Names the name rule would refuse, as rows imported from elsewhere may carry.
  db().Execute("update member set m_name=?, m_email=? where m_name='anna'",
               {Variant("\xE5\xAE\x89\xE5\xA8\x9C, \"Anna\""), Variant("anna@example.com")});
  // A name with a comma must come out quoted. From here on the rows can be found only by their new
  // names, which is why Date is given those below.
  db().Execute("update member set m_name=? where m_name='Bert'", {Variant("Bert,Jr")});
  Page* page = nullptr;
  // MembersCsv takes no page number: its arguments are search text, narrowing, sort and days.
  // Within 60 days, ordered by term end, come carl (1), anna (5) and Bert (50).
  const std::string body =
      Csv(1, 6, "MembersCsv", {Variant(""), Variant("ending"), Variant("expire"), Variant("60")}, &page);
  // The byte order mark stands once, before the heading. Members without an e-mail keep their
  // empty column, seen as two commas in a row. The dates are read from the stored rows, not worked
  // out from the clock, so a run across midnight still matches.
  EXPECT_EQ(body, std::string(kCsvByteOrderMark) +
                      "用户名,代理商,电子邮件,到期,余额,年费,状态\r\n" +
                      "carl,agent2,," + Date("carl") + ",0,0,正常\r\n" +
                      "\"安娜, \"\"Anna\"\"\",agent1,anna@example.com," + Date("\xE5\xAE\x89\xE5\xA8\x9C, \"Anna\"") +
                      ",30,0,正常\r\n" +
                      "\"Bert,Jr\",agent1,," + Date("Bert,Jr") + ",10,0,正常\r\n");
  const Response& response = page->response();
  // The download ends the response itself, so the body is the CSV alone.
  EXPECT_TRUE(response.ended());
  EXPECT_EQ(response.ContentType(), "text/csv; charset=utf-8");
  EXPECT_EQ(response.EffectiveCharset(), "utf-8");
  // Starts as false so that a response without the header fails the test too, not only one with
  // another value.
  bool attachment = false;
  for (const auto& [name, value] : response.Headers()) {
    if (name == "Content-Disposition") attachment = value == "attachment; filename=\"members.csv\"";
  }
  EXPECT_TRUE(attachment);
}

// The download must not be a way around the level check of the list: an agent is refused here just
// as "agents for an agent" is above. The body Csv returns is of no interest, only the redirect on
// the kept page.
TEST_F(AccountListTest, CsvRefusesWhomTheListRefuses) {
  Page* page = nullptr;
  Csv(agent1_, 2, "AgentsCsv", {Variant(""), Variant(""), Variant("")}, &page);
  EXPECT_EQ(page->response().RedirectLocation(), ErrorRedirect(*page, kAdministratorOnlyMessage));
}

}  // namespace
}  // namespace velmora::testing
