// Connections to a PostgreSQL server that the server ends (a restart, pg_terminate_backend): an
// idle pooled one is replaced when a page takes it, a query or a BEGIN that finds the link broken
// runs once more on a fresh connection, nothing that may have written is repeated, and a COMMIT
// without an answer says that its outcome is unknown.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/database/connection.h"
#include "platform/database/connection_pool.h"
#include "platform/database/postgres_backend.h"
#include "platform/error.h"
#include "tests/platform/database_test_db.h"
#include "tests/platform/thrown_error.h"

namespace velmora {
namespace {

using platform_test::ThrownNumber;
using testing::Backend;
using testing::PostgresServer;
using testing::TestDatabase;

class LostConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    if (PostgresServer::Get() == nullptr) GTEST_SKIP() << "no PostgreSQL server: " << PostgresServer::SkipReason();
    db_ = std::make_unique<TestDatabase>(Backend::kServer);
  }

  std::unique_ptr<Connection> Open(std::shared_ptr<ConnectionPool> pool = nullptr) {
    auto conn = std::make_unique<Connection>(DatabaseConfig{db_->dir(), "", "", std::move(pool)});
    conn->Open(db_->connection_string());
    return conn;
  }
  static int64_t Pid(Connection& conn) { return conn.Scalar("select pg_backend_pid()").ToLong(); }
  // Ends the server process of `pid` and waits until it is gone.
  void Terminate(int64_t pid) {
    ASSERT_TRUE(db_->conn().Scalar("select pg_terminate_backend(?, 10000)", {Variant::FromInt64(pid)}).ToBool());
  }
  int64_t Rows() { return db_->conn().Scalar("select count(*) from wap_setting").ToLong(); }

  std::unique_ptr<TestDatabase> db_;
};

TEST_F(LostConnection, PooledConnectionEndedWhileIdleIsReplacedWhenTaken) {
  auto pool = std::make_shared<ConnectionPool>();
  auto first = Open(pool);
  const int64_t pid = Pid(*first);
  first->Close();
  Terminate(pid);

  auto second = Open(pool);
  // The page's first statement is a write, which is never repeated: it works because the dead
  // connection was not handed out.
  second->Execute("insert into wap_setting(userid) values (1)");
  EXPECT_NE(Pid(*second), pid);
  EXPECT_EQ(Rows(), 1);
}

// A connection taken alive and ended before the page's first statement.
TEST_F(LostConnection, QueryOrBeginOutsideATransactionRunsAgainOnAFreshConnection) {
  struct Case {
    const char* label;
    bool repeated;  // the statement ran on a fresh connection; otherwise it failed
    void (*statement)(Connection&);
  } cases[] = {
      {"query", true, [](Connection& c) { c.Scalar("select count(*) from wap_setting"); }},
      {"begin", true,
       [](Connection& c) {
         Transaction t(c);
         c.Execute("insert into wap_setting(userid) values (2)");
         t.Commit();
       }},
      {"write outside a transaction", false,
       [](Connection& c) { c.Execute("insert into wap_setting(userid) values (3)"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto conn = Open();
    const int64_t pid = Pid(*conn);
    Terminate(pid);
    if (c.repeated) {
      c.statement(*conn);
      EXPECT_NE(Pid(*conn), pid);
    } else {
      EXPECT_EQ(ThrownNumber([&] { c.statement(*conn); }), err::kDatabase);
    }
  }
  EXPECT_EQ(db_->conn().Scalar("select count(*) from wap_setting where userid=2").ToLong(), 1);
  EXPECT_EQ(db_->conn().Scalar("select count(*) from wap_setting where userid=3").ToLong(), 0);
}

// The statements a connection kept prepared are prepared again on the connection that replaces it.
TEST_F(LostConnection, StatementsPreparedBeforeRunOnTheConnectionThatReplacesIt) {
  auto pool = std::make_shared<ConnectionPool>();
  const std::string read = "select count(*) from wap_setting where userid>=?";
  const std::string write = "insert into wap_setting(userid) values (?)";
  auto first = Open(pool);
  first->Execute(write, {Variant(int32_t{4})});
  EXPECT_EQ(first->Scalar(read, {Variant(int32_t{4})}).ToLong(), 1);
  const int64_t pid = Pid(*first);
  first->Close();
  Terminate(pid);

  auto second = Open(pool);  // replaced before use
  second->Execute(write, {Variant(int32_t{5})});
  EXPECT_EQ(second->Scalar(read, {Variant(int32_t{4})}).ToLong(), 2);
  const int64_t second_pid = Pid(*second);
  EXPECT_NE(second_pid, pid);
  Terminate(second_pid);
  EXPECT_EQ(second->Scalar(read, {Variant(int32_t{4})}).ToLong(), 2);  // the read runs again
  EXPECT_NE(Pid(*second), second_pid);
}

TEST_F(LostConnection, NothingIsRepeatedInsideATransactionAndOnlyOncePerOpen) {
  auto conn = Open();
  {
    Transaction t(*conn);
    conn->Execute("insert into wap_setting(userid) values (1)");
    Terminate(Pid(*conn));
    EXPECT_EQ(ThrownNumber([&] { conn->Scalar("select count(*) from wap_setting"); }), err::kDatabase);
  }
  EXPECT_EQ(Rows(), 0);

  conn->Scalar("select 1");  // the first loss of this open: a fresh connection
  Terminate(Pid(*conn));
  EXPECT_EQ(ThrownNumber([&] { conn->Scalar("select 1"); }), err::kDatabase);

  conn->Open(db_->connection_string());  // a new page's open may replace one again
  Terminate(Pid(*conn));
  EXPECT_EQ(conn->Scalar("select 7").ToLong(), 7);
}

TEST_F(LostConnection, CommitWithoutAnAnswerHasAnUnknownOutcome) {
  // The server process ends itself while it commits, after the last statement: a deferred trigger
  // runs at COMMIT, before the commit is written.
  dynamic_cast<internal::PostgresBackend&>(db_->conn().backend())
      .RunScript(
          "create function end_at_commit() returns trigger language plpgsql as "
          "$$ begin perform pg_terminate_backend(pg_backend_pid()); return null; end $$");
  db_->conn().Execute(
      "create constraint trigger end_at_commit after insert on wap_setting deferrable initially deferred "
      "for each row execute function end_at_commit()");
  auto conn = Open();
  Transaction t(*conn);
  conn->Execute("insert into wap_setting(userid) values (1)");
  EXPECT_EQ(ThrownNumber([&] { t.Commit(); }), err::kCommitOutcomeUnknown);
  EXPECT_EQ(Rows(), 0);

  // A commit the server refuses on a working connection was rolled back: a plain failure.
  db_->conn().Execute("drop trigger end_at_commit on wap_setting");
  dynamic_cast<internal::PostgresBackend&>(db_->conn().backend())
      .RunScript(
          "create function refuse_at_commit() returns trigger language plpgsql as "
          "$$ begin raise exception 'refused at commit'; end $$");
  db_->conn().Execute(
      "create constraint trigger refuse_at_commit after insert on wap_setting deferrable initially deferred "
      "for each row execute function refuse_at_commit()");
  auto other = Open();
  Transaction t2(*other);
  other->Execute("insert into wap_setting(userid) values (4)");
  EXPECT_EQ(ThrownNumber([&] { t2.Commit(); }), err::kDatabase);
  EXPECT_EQ(Rows(), 0);
}

}  // namespace
}  // namespace velmora
