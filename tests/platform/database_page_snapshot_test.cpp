// A page's connection: its queries share one snapshot (one read transaction) until its first
// statement that is not a query, EndSnapshot or the end of the page; from then on it sees the
// current data, its own writes and other connections' committed writes alike. Nothing holds a read
// transaction once the page is over, so a checkpoint can restart the write-ahead log.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/database/connection.h"
#include "platform/database/connection_pool.h"
#include "platform/error.h"
#include "tests/platform/database_test_db.h"

namespace velmora {
namespace {

using testing::TestDatabase;

class PageSnapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.conn().Execute("insert into wap_setting(userid, counter) values (1, 0)");
    db_.conn().Execute("insert into wap_setting(userid, counter) values (2, 0)");
  }
  // A connection as a page opens it: from the pool, its reads sharing a snapshot.
  std::unique_ptr<Connection> PageConnection(bool page_snapshot = true) {
    DatabaseConfig config{db_.dir(), "", "", pool_};
    config.page_snapshot = page_snapshot;
    auto conn = std::make_unique<Connection>(std::move(config));
    conn->Open(TestDatabase::kConnectionString);
    return conn;
  }
  static int64_t CounterOf(Connection& conn, int user) {
    return conn.Scalar("select counter from wap_setting where userid=?", {Variant(user)}).ToLong();
  }
  void SetCounter(int user, int value) {
    db_.conn().Execute("update wap_setting set counter=? where userid=?", {Variant(value), Variant(user)});
  }
  // Whether a checkpoint can restart the log now (no connection reads from it): its "busy" column.
  bool CheckpointBlocked() {
    auto checkpointer = std::make_unique<Connection>(
        DatabaseConfig{db_.dir(), "", "", nullptr, std::chrono::steady_clock::now() + std::chrono::milliseconds(300)});
    checkpointer->Open(TestDatabase::kConnectionString);
    QueryResult result = checkpointer->Select("PRAGMA wal_checkpoint(TRUNCATE)");
    return result.rows.at(0).at(0).ToLong() != 0;
  }

  TestDatabase db_;
  std::shared_ptr<ConnectionPool> pool_ = std::make_shared<ConnectionPool>();
};

TEST_F(PageSnapshot, ReadsShareOneSnapshotUntilTheFirstStatementThatIsNoQuery) {
  struct Case {
    const char* what;
    std::function<void(Connection&)> end;
    int64_t own;  // user 2's counter as the page sees it after `end`
  };
  const Case cases[] = {
      {"a write", [](Connection& c) { c.Execute("update wap_setting set counter=counter+7 where userid=2"); }, 7},
      {"a transaction of its own",
       [](Connection& c) {
         c.BeginTransaction();
         c.Execute("update wap_setting set counter=counter+8 where userid=2");
         c.Commit();
       },
       8},
      {"EndSnapshot", [](Connection& c) { c.EndSnapshot(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetCounter(1, 0);
    SetCounter(2, 0);
    auto page = PageConnection();
    EXPECT_EQ(CounterOf(*page, 1), 0);
    SetCounter(1, 5);
    EXPECT_EQ(CounterOf(*page, 1), 0) << "the page's reads share the snapshot of its first";
    EXPECT_FALSE(page->backend().InTransaction()) << "the shared read is no transaction of the page's";

    c.end(*page);
    EXPECT_EQ(CounterOf(*page, 1), 5) << "another connection's committed write";
    EXPECT_EQ(CounterOf(*page, 2), c.own) << "the page's own write";
    SetCounter(1, 6);
    EXPECT_EQ(CounterOf(*page, 1), 6) << "after the snapshot, every read sees the data as it is";
    page->Close();
    EXPECT_FALSE(CheckpointBlocked());
  }
}

TEST_F(PageSnapshot, WithoutItEveryReadSeesTheCurrentData) {
  auto conn = PageConnection(false);
  EXPECT_EQ(CounterOf(*conn, 1), 0);
  SetCounter(1, 5);
  EXPECT_EQ(CounterOf(*conn, 1), 5);
}

// The snapshot holds the log while the page reads; a page that ends, normally or by a failing
// statement, and a connection closed outside the pool let it go.
TEST_F(PageSnapshot, NothingReadsFromTheLogAfterThePage) {
  struct Case {
    const char* what;
    std::function<void(std::unique_ptr<Connection>&)> end;
  };
  const Case cases[] = {
      {"closed", [](std::unique_ptr<Connection>& c) { c->Close(); }},
      {"a failing statement, then given back",
       [](std::unique_ptr<Connection>& c) {
         EXPECT_THROW(c->Scalar("select no_such_column from wap_setting"), Error);
         EXPECT_THROW(c->Execute("insert into no_such_table values (1)"), Error);
         c.reset();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetCounter(1, 1);  // pages in the log, which the page's snapshot then reads from
    auto page = PageConnection();
    EXPECT_EQ(CounterOf(*page, 1), 1);
    SetCounter(1, 2);
    EXPECT_TRUE(CheckpointBlocked()) << "the page's snapshot reads from the log";
    c.end(page);
    SetCounter(1, 3);
    EXPECT_FALSE(CheckpointBlocked()) << "a read transaction was left after the page";
    // The connection the pool kept starts the next page with a fresh snapshot.
    auto next = PageConnection();
    EXPECT_EQ(CounterOf(*next, 1), 3);
  }
}

}  // namespace
}  // namespace velmora
