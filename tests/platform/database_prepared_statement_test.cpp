// A connection keeps each statement it ran prepared, by its text. These tests change what such a
// statement stands on — the schema under it (as the installer's upgrades do), the server process
// behind it — and show that the next page's statement still runs and answers as a fresh one would,
// and that every kind of parameter value travels the same as ever.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/database/connection.h"
#include "platform/database/connection_pool.h"
#include "platform/error.h"
#include "tests/platform/database_test_db.h"
#include "tests/platform/thrown_error.h"

namespace velmora {
namespace {

using platform_test::ThrownNumber;
using testing::TestDatabase;

class PreparedStatements : public testing::BothBackends {
 protected:
  static std::unique_ptr<Connection> Open(TestDatabase& db, std::shared_ptr<ConnectionPool> pool) {
    auto conn = std::make_unique<Connection>(DatabaseConfig{db.dir(), "", "", std::move(pool)});
    conn->Open(db.connection_string());
    return conn;
  }
};

TEST_P(PreparedStatements, AStatementRunBeforeASchemaChangeAnswersWithTheNewColumns) {
  TestDatabase db(GetParam());
  auto pool = std::make_shared<ConnectionPool>();
  const std::string read = "select * from wap_lyb where userid=? order by id";
  const std::string count = "select count(*) from wap_lyb where userid=?";
  {
    auto page = Open(db, pool);
    page->Execute("insert into wap_lyb(userid, content) values (1, 'hello')");
    QueryResult before = page->Select(read, {Variant(int32_t{1})});
    ASSERT_EQ(before.rows.size(), 1u);
    EXPECT_EQ(page->Scalar(count, {Variant(int32_t{1})}).ToLong(), 1);
  }
  // The upgrade runs on another connection while the pooled one keeps its statements.
  db.conn().Execute("alter table wap_lyb add column mood integer default 7");

  auto page = Open(db, pool);
  QueryResult after = page->Select(read, {Variant(int32_t{1})});
  ASSERT_EQ(after.rows.size(), 1u);
  ASSERT_EQ(after.columns.size(), after.rows[0].size());
  EXPECT_EQ(after.columns.back(), "mood");
  EXPECT_EQ(after.rows[0].back().ToLong(), 7);
  EXPECT_EQ(page->Scalar(count, {Variant(int32_t{1})}).ToLong(), 1);  // its result kept its type
  // And again, now that it is prepared for the new columns.
  EXPECT_EQ(page->Select(read, {Variant(int32_t{1})}).rows[0].back().ToLong(), 7);
}

TEST_P(PreparedStatements, ATableDroppedAndMadeAgainIsReadAsItIsNow) {
  TestDatabase db(GetParam());
  auto pool = std::make_shared<ConnectionPool>();
  const std::string read = "select * from upgrade_probe where a=?";
  db.conn().Execute("create table upgrade_probe (a integer, b integer)");
  db.conn().Execute("insert into upgrade_probe values (1, 2)");
  {
    auto page = Open(db, pool);
    EXPECT_EQ(page->Select(read, {Variant(int32_t{1})}).rows.at(0).size(), 2u);
  }
  db.conn().Execute("drop table upgrade_probe");
  {
    // Between the drop and the new table a page fails with the server's word, and is not repeated.
    auto page = Open(db, pool);
    EXPECT_EQ(ThrownNumber([&] { page->Select(read, {Variant(int32_t{1})}); }), err::kDatabase);
  }
  db.conn().Execute("create table upgrade_probe (a integer, c varchar(20), b integer)");
  db.conn().Execute("insert into upgrade_probe values (1, 'new', 3)");
  auto page = Open(db, pool);
  QueryResult now = page->Select(read, {Variant(int32_t{1})});
  ASSERT_EQ(now.rows.size(), 1u);
  ASSERT_EQ(now.rows[0].size(), 3u);
  EXPECT_EQ(now.rows[0][1], Variant("new"));
  EXPECT_EQ(now.rows[0][2].ToLong(), 3);
}

TEST_P(PreparedStatements, InsideATransactionASchemaChangeFailsTheTransactionOnlyOnce) {
  TestDatabase db(GetParam());
  auto pool = std::make_shared<ConnectionPool>();
  const std::string read = "select * from wap_lyb where userid=?";
  {
    auto page = Open(db, pool);
    page->Select(read, {Variant(int32_t{1})});
  }
  db.conn().Execute("alter table wap_lyb add column mood integer default 7");
  {
    auto page = Open(db, pool);
    Transaction t(*page);
    page->Execute("insert into wap_lyb(userid, content) values (1, 'in the transaction')");
    try {
      // On the server the transaction cannot go on after the refused statement; the embedded
      // database answers with the new columns at once.
      QueryResult r = page->Select(read, {Variant(int32_t{1})});
      EXPECT_FALSE(OnServer());
      EXPECT_EQ(r.columns.back(), "mood");
      t.Commit();
    } catch (const Error& e) {
      EXPECT_TRUE(OnServer()) << e.description();
      EXPECT_EQ(e.number(), err::kDatabase);
    }
  }
  auto page = Open(db, pool);
  QueryResult after = page->Select(read, {Variant(int32_t{1})});
  EXPECT_EQ(after.columns.back(), "mood");
  EXPECT_EQ(after.rows.size(), OnServer() ? 0u : 1u);
}

// Every kind of value a page binds compares equal to what was stored with it, read twice (the second
// time from the statement prepared by the first).
TEST_P(PreparedStatements, ParametersOfEveryKindRoundTrip) {
  TestDatabase db(GetParam());
  Connection& conn = db.conn();
  conn.Execute("insert into member(m_name) values ('anna')");
  conn.Execute("insert into wap_lyb(userid, content, hf) values (1, 'hello', 'x')");
  struct Case {
    const char* table;
    const char* column;
    Variant value;
    const char* read_back;  // the text of the value read back; nullptr: NULL
  } cases[] = {
      {"member", "m_name", Variant("Ä'nna \"名\"; --"), "Ä'nna \"名\"; --"},
      {"member", "m_lock", Variant(true), "1"},
      {"member", "m_level", Variant(int16_t{-3}), "-3"},
      {"member", "m_level", Variant(int32_t{70000}), "70000"},
      {"member", "m_money", Variant(Money::Parse("-1234567.8901").value()), "-1234567.8901"},
      {"member", "m_regdate", Variant(DateTime::Parse("2026-12-31 23:59:58").value()), nullptr},
      {"wap_lyb", "hf", Variant::Null(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    const std::string table = c.table;
    const std::string column = c.column;
    conn.Execute("update " + table + " set " + column + "=?", {c.value});
    const bool null = c.value.IsNull();
    const std::string probe = "select count(*) from " + table + " where " + column + (null ? " is null" : "=?");
    const std::vector<Variant> params = null ? std::vector<Variant>{} : std::vector<Variant>{c.value};
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(conn.Scalar(probe, params).ToLong(), 1);
      const Variant back = conn.Scalar("select " + column + " from " + table);
      if (null) {
        EXPECT_TRUE(back.IsNull());
      } else if (c.read_back == nullptr) {
        EXPECT_EQ(back, c.value);
      } else {
        EXPECT_EQ(back.ToText(), c.read_back);
      }
    }
  }
}

VELMORA_ON_BOTH_BACKENDS(PreparedStatements);

}  // namespace
}  // namespace velmora
