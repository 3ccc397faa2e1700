// Statements on the embedded database: bound parameters, the value types read back, the server date
// functions, exact money and transactions.
#include <gtest/gtest.h>

#include <thread>

#include "platform/database/connection.h"
#include "platform/database/recordset.h"
#include "platform/error.h"
#include "tests/platform/database_test_db.h"
#include "tests/platform/thrown_error.h"

namespace velmora {
namespace {

// Checks what SQL statements mean when they pass through Connection, on both backends: binding,
// value kinds, date functions, exact money and transactions. Each test starts from a new
// TestDatabase, writes with Execute and reads back with Scalar or Select, comparing typed Variants
// so that a wrong kind is noticed as well as a wrong value. Where the backends differ in plain
// SQL, OnServer() limits a check to the embedded one. The transaction tests add more connections
// to the same database, because isolation and waiting cannot be seen from one.
class Statements : public testing::BothBackends {};
class DateFunctions : public testing::BothBackends {};
class MoneyValues : public testing::BothBackends {};
class Transactions : public testing::BothBackends {};

using testing::TestDatabase;

using platform_test::ThrownNumber;

// D and M build expected values from text, which keeps amounts such as 0.10 exact instead of
// passing them through a binary fraction.
DateTime D(std::string_view text) { return DateTime::Parse(text).value(); }
Money M(std::string_view text) { return Money::Parse(text).value(); }

// The id is looked up by name after the insert, so the name must be unique in the table. Names
// compare without letter case, so adding "anna" and then "ANNA" could return the id of the wrong
// row.
int64_t AddMember(Connection& conn, std::string_view name) {
  conn.Execute("insert into member(m_name) values (?)", {Variant(name)});
  return conn.Scalar("select id from member where m_name=?", {Variant(name)}).ToLong();
}

TEST_P(Statements, ValuesAreBoundNeverSpliced) {
  TestDatabase db(GetParam());
  Connection& conn = db.conn();
  // Pasted into the statement, this text would end the literal at its quote and go on with a
  // delete. Bound, it is an ordinary name, so both rows remain.
  const std::string name = "O'Brien'; delete from member; --";
  AddMember(conn, "keep");
  AddMember(conn, name);
  EXPECT_EQ(conn.Scalar("select count(*) from member"), Variant(int32_t{2}));
  EXPECT_EQ(conn.Scalar("select m_name from member where m_name=?", {Variant(name)}), Variant(name));
  // Names compare without regard to letter case, as the server's default collation does.
  EXPECT_EQ(conn.Scalar("select m_name from member where m_name=?", {Variant("KEEP")}), Variant("keep"));
}

TEST_P(Statements, RefusesWrongParameterCountsAndSecondStatements) {
  TestDatabase db(GetParam());
  Connection& conn = db.conn();
  // The count must match both ways: a placeholder without a value fails, and so does a value
  // without a placeholder.
  EXPECT_EQ(ThrownNumber([&] { conn.Execute("delete from member where id=?"); }), err::kDatabase);
  EXPECT_EQ(ThrownNumber([&] { conn.Execute("delete from member", {Variant(int16_t{1})}); }), err::kDatabase);
  AddMember(conn, "anna");
  EXPECT_EQ(ThrownNumber([&] { conn.Execute("update member set m_lock=1; delete from member"); }),
            err::kDatabase);
  // The refusal comes before anything runs: even the first of the two statements has changed
  // nothing.
  EXPECT_EQ(conn.Scalar("select m_lock from member"), Variant(int32_t{0}));
  // A closing semicolon and a comment do not count as a second statement. Execute returns the
  // number of rows changed.
  EXPECT_EQ(conn.Execute("update member set m_lock=1;  -- done\n"), 1);
  EXPECT_EQ(ThrownNumber([&] { conn.Execute("select nosuchcolumn from member"); }), err::kDatabase);
}

TEST_P(Statements, ReadsValuesBackAsTheirDeclaredKind) {
  TestDatabase db(GetParam());
  Connection& conn = db.conn();
  conn.Execute("insert into member(m_name, m_regdate, m_expire, m_money, m_lock) values (?, ?, ?, ?, ?)",
               {Variant("anna"), Variant(D("2026-01-02 03:04:05")), Variant(D("2026-02-01")),
                Variant(M("12.3456")), Variant(true)});
  // The same bound true reads back as a Boolean from this column but as the number 1 from m_lock,
  // so the column decides the kind, not the value that was bound.
  conn.Execute("insert into wap_setting(userid, showtempletepic) values (1, ?)", {Variant(true)});
  conn.Execute("insert into wap_lyb(userid, content) values (1, 'hello')");

  QueryResult r = conn.Select("select id, m_name, m_regdate, m_expire, m_money, m_lock from member");
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0][0].type(), VarType::kLong);
  EXPECT_EQ(r.rows[0][1], Variant("anna"));
  EXPECT_EQ(r.rows[0][2], Variant(D("2026-01-02 03:04:05")));
  EXPECT_EQ(r.rows[0][3], Variant(D("2026-02-01")));
  EXPECT_EQ(r.rows[0][4], Variant(M("12.3456")));
  EXPECT_EQ(r.rows[0][5], Variant(int32_t{1}));  // a Boolean binds as 1
  EXPECT_EQ(r.column_types[4], VarType::kCurrency);
  // A query on one table reports that table as its source.
  EXPECT_EQ(r.source_table, "member");

  EXPECT_EQ(conn.Scalar("select showtempletepic from wap_setting"), Variant(true));
  // A stored null and a missing row are different results: hf was left out of the insert and reads
  // as Null, while a query that finds no row gives Empty.
  EXPECT_TRUE(conn.Scalar("select hf from wap_lyb").IsNull());
  EXPECT_TRUE(conn.Scalar("select id from member where id=-1").IsEmpty());  // no row
  // Dates compare with their text form; the embedded database stores them as that sortable text.
  EXPECT_EQ(conn.Scalar("select count(*) from member where m_regdate='2026-01-02 03:04:05'"), Variant(int32_t{1}));
  // A bare comparison in the select list gives a number on the embedded database, but PostgreSQL
  // gives a boolean, so this runs on the embedded one only.
  if (!OnServer()) {
    EXPECT_EQ(conn.Scalar("select m_regdate='2026-01-02 03:04:05' from member"), Variant(int32_t{1}));
  }
}

TEST_P(Statements, DatesBoundAsTextAreStoredInTheComparableForm) {
  TestDatabase db(GetParam());
  Connection& conn = db.conn();
  const int64_t id = AddMember(conn, "anna");
  const Variant key = Variant::FromInt64(id);
  // Kept as written, "2026-3-5" would sort after "2026-03-10", since '3' is greater than '0', and
  // the comparison below would miss the row. Binding to a date column has to rewrite it as
  // 2026-03-05.
  conn.Execute("update member set m_expire=? where id=?", {Variant("2026-3-5"), key});
  EXPECT_EQ(conn.Scalar("select m_expire from member"), Variant(D("2026-03-05")));
  EXPECT_EQ(conn.Scalar("select count(*) from member where m_expire<?", {Variant(D("2026-03-10"))}),
            Variant(int32_t{1}));
  conn.Execute("update member set m_expire=? where id=?", {Variant("2026/12/24 8:30"), key});
  EXPECT_EQ(conn.Scalar("select count(*) from member where m_expire='2026-12-24 08:30:00'"), Variant(int32_t{1}));
  if (!OnServer()) {
    // Compares the stored text itself, showing that slashes, the one-digit hour and the absent
    // seconds were all brought to the full form.
    EXPECT_EQ(conn.Scalar("select m_expire='2026-12-24 08:30:00' from member"), Variant(int32_t{1}));
  }

  // Text that is no date is refused and changes nothing.
  EXPECT_EQ(ThrownNumber([&] {
              // February 30 has the right shape but is not a real day, so the calendar is checked
              // and not just the pattern.
              conn.Execute("update member set m_expire=? where id=?", {Variant("2026-2-30"), key});
            }),
            err::kDatabase);
  // The same check covers a literal written in the statement, not only bound values.
  EXPECT_EQ(ThrownNumber([&] { conn.Execute("insert into member(m_name, m_expire) values ('b', 'soon')"); }),
            err::kDatabase);
  EXPECT_EQ(conn.Scalar("select m_expire from member"), Variant(D("2026-12-24 08:30")));
  EXPECT_EQ(conn.Scalar("select count(*) from member"), Variant(int32_t{1}));
}

TEST_P(DateFunctions, DatediffCountsBoundaries) {
  TestDatabase db(GetParam());
  // The result counts unit boundaries crossed from a to b, not elapsed time. One second over
  // midnight is 1 day, while 23:59:59 within one day is 0. It is negative when b comes first, and
  // February 28 to March 1, 2024 is 2 because of the leap day.
  struct Case {
    const char* unit;
    const char* a;
    const char* b;
    int32_t expected;
  } cases[] = {
      {"d", "2026-01-31 23:59:59", "2026-02-01 00:00:00", 1},
      {"d", "2026-02-01 00:00:00", "2026-02-01 23:59:59", 0},
      {"dd", "2026-02-01 00:00:00", "2026-01-31 23:59:59", -1},
      {"DAY", "2024-02-28", "2024-03-01", 2},
      {"d", "2025-12-31", "2026-12-31", 365},
      {"m", "2026-01-31", "2026-02-01", 1},
      {"mm", "2025-11-15", "2026-02-14", 3},
      {"yy", "2025-12-31 23:59:59", "2026-01-01 00:00:00", 1},
      {"yyyy", "2026-01-01", "2026-12-31", 0},
      {"hh", "2026-01-01 10:59:59", "2026-01-01 11:00:00", 1},
      {"mi", "2026-01-01 10:00:59", "2026-01-01 10:01:00", 1},
      {"s", "2026-01-01 10:00:00", "2026-01-01 10:01:00", 60},
  };
  for (const auto& c : cases) {
    // The unit is a word of the SQL syntax and cannot be bound, so it is joined into the text; the
    // two dates are bound.
    const std::string sql = std::string("select datediff(") + c.unit + ", ?, ?)";
    SCOPED_TRACE(sql + " " + c.a + " " + c.b);
    EXPECT_EQ(db.conn().Scalar(sql, {Variant(c.a), Variant(c.b)}), Variant(c.expected));
  }
  // A null date gives null, while text that is no date is an error.
  EXPECT_TRUE(db.conn().Scalar("select Datediff(d, null, getdate())").IsNull());
  EXPECT_EQ(ThrownNumber([&] { db.conn().Scalar("select datediff(d, 'soon', getdate())"); }), err::kDatabase);
  // Only the function's unit word is rewritten: the same text inside a literal stays as written.
  EXPECT_EQ(db.conn().Scalar("select 'datediff(d, a, b)'"), Variant("datediff(d, a, b)"));
}

TEST_P(DateFunctions, DateaddAddsUnits) {
  TestDatabase db(GetParam());
  // Month and year steps keep the day where they can and otherwise use the last day of the target
  // month: January 31 plus one month is February 28, and February 29, 2024 plus one year is
  // February 28, 2025. A negative n goes back.
  struct Case {
    const char* unit;
    int32_t n;
    const char* a;
    const char* expected;
  } cases[] = {
      {"d", 7, "2026-01-28 10:00:00", "2026-02-04 10:00:00"},
      {"day", -1, "2026-03-01", "2026-02-28"},
      {"m", 1, "2026-01-31 12:00:00", "2026-02-28 12:00:00"},
      {"m", -2, "2026-01-15", "2025-11-15"},
      {"yy", 1, "2024-02-29", "2025-02-28"},
      {"hh", 25, "2026-01-01 00:00:00", "2026-01-02 01:00:00"},
      {"mi", 90, "2026-01-01 23:00:00", "2026-01-02 00:30:00"},
      {"s", -1, "2026-01-01 00:00:00", "2025-12-31 23:59:59"},
  };
  for (const auto& c : cases) {
    const std::string sql = std::string("select dateadd(") + c.unit + ", ?, ?)";
    SCOPED_TRACE(sql + " " + c.a);
    EXPECT_EQ(db.conn().Scalar(sql, {Variant(c.n), Variant(c.a)}), Variant(D(c.expected)));
  }
}

TEST_P(DateFunctions, FixedStatementsKeepTheirMeaning) {
  TestDatabase db(GetParam());
  Connection& conn = db.conn();
  // Dates are set relative to the current day because the statements compare with getdate(); fixed
  // dates would change the results as time passes.
  const DateTime today = DateTime::Now().Date();
  struct Member {
    const char* name;
    DateTime regdate;
    DateTime expire;
    int lock;
  } members[] = {
      {"trial", today.AddDays(-2), today.AddDays(5), 0},       // expire = regdate + 7, running
      {"longer", today.AddDays(-2), today.AddDays(6), 0},      // regdate + 8
      {"expired", today.AddDays(-40), today.AddDays(-33), 0},  // regdate + 7, ended
      {"oldlocked", today.AddDays(-60), today.AddDays(-31), 1},
      {"newlocked", today.AddDays(-60), today.AddDays(-29), 1},
  };
  for (const auto& m : members) {
    conn.Execute("insert into member(m_name, m_regdate, m_expire, m_lock) values (?, ?, ?, ?)",
                 {Variant(m.name), Variant(m.regdate), Variant(m.expire), Variant(int16_t(m.lock))});
  }
  // Joins the first column of each row with a space after each name, hence the trailing space in
  // the expected texts.
  auto names = [&](std::string_view sql) {
    std::string out;
    for (const auto& row : conn.Select(sql).rows) out += row[0].ToText() + " ";
    return out;
  };
  // "trial" expires at -2 + 7 = +5 days and matches. "longer" misses the equality by a day,
  // "expired" meets it but has ended, and the last two are locked.
  EXPECT_EQ(names("Select m_name From member Where  m_expire=dateadd(d, 7, m_regdate) And m_money<=0 And  "
                  "m_lock=0 And m_expire>getdate() order by id"),
            "trial ");
  EXPECT_EQ(names("Select m_name From member Where m_expire<getdate() and  m_lock=0 order by id"),
            "expired ");
  // "oldlocked" ended 31 days ago and passes the limit of 30; "newlocked" at 29 does not.
  // "expired" ended 33 days ago but is not locked.
  EXPECT_EQ(
      names("Select m_name From member Where  Datediff(d,m_expire,getdate())>30 and m_expire<getdate()  "
            "and m_lock=1 order by id"),
      "oldlocked ");

  Variant now = conn.Scalar("select getdate()");
  ASSERT_EQ(now.type(), VarType::kDate);
  // One day of difference is allowed, since midnight may pass between the two readings or the
  // database may use another time zone.
  EXPECT_LE(std::llabs(now.ToDate().Date().DaysUntil(DateTime::Now())), 1);
}

TEST_P(MoneyValues, AdditiveUpdatesAreExact) {
  TestDatabase db(GetParam());
  Connection& conn = db.conn();
  const int64_t id = AddMember(conn, "anna");
  const Variant key = Variant::FromInt64(id);
  conn.Execute("update member set m_money=? where id=?", {Variant(M("0.10")), key});
  // The addition happens inside the database. In binary floating point 0.10 + 0.20 is not exactly
  // 0.30, so the equality checks below would reveal a rounded sum.
  conn.Execute("update member set m_money=m_money+? where id=?", {Variant(M("0.20")), key});
  Variant balance = conn.Scalar("select m_money from member where id=?", {key});
  // The kind is asserted first because the next line dereferences the Money pointer.
  ASSERT_EQ(balance.type(), VarType::kCurrency);
  EXPECT_EQ(*balance.As<Money>(), M("0.3"));
  EXPECT_EQ(conn.Scalar("select count(*) from member where m_money=?", {Variant(M("0.30"))}),
            Variant(int32_t{1}));

  // Many small bookings add up exactly; a computed column named "...money" reads back as Currency.
  for (int i = 0; i < 10; ++i) {
    conn.Execute("insert into bank(m_id, b_money, b_type) values (?, ?, '入账')", {key, Variant(M("0.1"))});
  }
  conn.Execute("insert into bank(m_id, b_money, b_type) values (?, ?, '扣款')",
               {key, Variant(M("-1234567.8901"))});
  // Ten bookings of 0.1 make 1, and 1 - 1234567.8901 is -1234566.8901, with all four decimals
  // kept.
  EXPECT_EQ(conn.Scalar("select sum(b_money) as total_money from bank"), Variant(M("-1234566.8901")));
  EXPECT_EQ(conn.Scalar("select b_money from bank where b_money<0"), Variant(M("-1234567.8901")));
  EXPECT_EQ(conn.Scalar("select avg(b_money) as average_money from bank where b_money>0"), Variant(M("0.1")));
}

TEST_P(Transactions, RollbackUndoesAndCommitKeeps) {
  TestDatabase db(GetParam());
  Connection& conn = db.conn();
  conn.BeginTransaction();
  AddMember(conn, "gone");
  EXPECT_EQ(ThrownNumber([&] { conn.BeginTransaction(); }), err::kDatabase);  // no nesting
  // The refused second begin left the first transaction open, so this rollback still undoes
  // "gone".
  conn.Rollback();
  EXPECT_EQ(conn.Scalar("select count(*) from member"), Variant(int32_t{0}));

  {
    Transaction t(conn);
    AddMember(conn, "dropped");
  }  // no Commit: rolled back
  EXPECT_EQ(conn.Scalar("select count(*) from member"), Variant(int32_t{0}));

  {
    Transaction t(conn);
    AddMember(conn, "kept");
    t.Commit();
  }
  EXPECT_EQ(conn.Scalar("select m_name from member"), Variant("kept"));
  // The commit through t ended the transaction on the connection itself, so nothing is left to
  // commit here.
  EXPECT_EQ(ThrownNumber([&] { conn.Commit(); }), err::kDatabase);  // none open
}

TEST_P(Transactions, ReadersSeeCommittedRowsAndWritersWaitForTheLock) {
  TestDatabase db(GetParam());
  Connection& a = db.conn();
  auto b = db.NewConnection();
  a.BeginTransaction();
  // AddMember reads the id back on the same connection, which sees its own uncommitted row;
  // connection b does not.
  AddMember(a, "pending");
  // Readers are not blocked by the open write and do not see it.
  EXPECT_EQ(b->Scalar("select count(*) from member"), Variant(int32_t{0}));

  // A second writer waits for the lock instead of failing.
  std::string writer_error;
  // The thread opens its own connection and catches Error itself, since an exception leaving a
  // thread would end the program. The message is read only after join, so the string needs no
  // lock.
  std::thread writer([&] {
    try {
      auto c = db.NewConnection();
      c->Execute("insert into member(m_name) values ('second')");
    } catch (const Error& e) {
      writer_error = e.description();
    }
  });
  // Gives the writer time to reach its insert while the first transaction is still open. If the
  // thread starts later than that, the test still passes but has not tested the wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  a.Commit();
  writer.join();
  EXPECT_EQ(writer_error, "");
  EXPECT_EQ(b->Scalar("select count(*) from member"), Variant(int32_t{2}));
}

// Each suite is bound to the backends here; one without such a line has no parameter to run with.
VELMORA_ON_BOTH_BACKENDS(Statements);
VELMORA_ON_BOTH_BACKENDS(DateFunctions);
VELMORA_ON_BOTH_BACKENDS(MoneyValues);
VELMORA_ON_BOTH_BACKENDS(Transactions);

}  // namespace
}  // namespace velmora
