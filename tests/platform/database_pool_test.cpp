// The pool of open connections, the reset between pages, waiting for another connection's write
// lock, many writers at once, and the durability each kind of write is committed with.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/database/connection.h"
#include "platform/database/connection_pool.h"
#include "platform/database/sqlite_backend.h"
#include "platform/database/write_durability.h"
#include "platform/error.h"
#include "tests/platform/database_test_db.h"
#include "tests/platform/thrown_error.h"

namespace velmora {
namespace {

using platform_test::ThrownError;
using testing::TestDatabase;

class PooledDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.conn().Execute("insert into wap_setting(userid) values (1)");
  }
  // A connection as a page opens it: from the pool.
  std::unique_ptr<Connection> PageConnection(std::chrono::steady_clock::time_point deadline = {}) {
    auto conn = std::make_unique<Connection>(DatabaseConfig{db_.dir(), "", "", pool_, deadline});
    conn->Open(TestDatabase::kConnectionString);
    return conn;
  }
  std::string Key() const { return "sqlite:" + db_.file().string(); }
  int64_t Counter() { return db_.conn().Scalar("select counter from wap_setting where userid=1").ToLong(); }

  TestDatabase db_;
  std::shared_ptr<ConnectionPool> pool_ = std::make_shared<ConnectionPool>();
};

TEST_F(PooledDatabase, ClosedConnectionIsKeptAndTakenAgain) {
  auto first = PageConnection();
  first->Execute("update wap_setting set counter=counter+1 where userid=1");
  first->Close();
  EXPECT_EQ(pool_->IdleCount(Key()), 1u);
  auto second = PageConnection();
  EXPECT_EQ(pool_->IdleCount(Key()), 0u);
  second->Execute("update wap_setting set counter=counter+1 where userid=1");
  second.reset();  // the destructor gives it back too
  EXPECT_EQ(pool_->IdleCount(Key()), 1u);
  EXPECT_EQ(Counter(), 2);
}

TEST_F(PooledDatabase, GivenBackConnectionIsResetForTheNextPage) {
  auto page = PageConnection();
  page->Execute("insert into member(m_name) values ('left-open')");
  EXPECT_NE(page->Scalar("select last_insert_rowid()").ToLong(), 0);
  page->BeginTransaction();
  page->Execute("insert into member(m_name) values ('never-committed')");
  auto rs = page->Query("select m_name from member");  // rows read, statement done
  page->Close();

  EXPECT_EQ(db_.conn().Scalar("select count(*) from member where m_name='never-committed'").ToLong(), 0);
  auto next = PageConnection();
  EXPECT_EQ(pool_->IdleCount(Key()), 0u) << "the next page got the same connection";
  EXPECT_EQ(next->Scalar("select last_insert_rowid()").ToLong(), 0);
  next->BeginTransaction();  // no transaction was left open
  next->Commit();
  // Another writer is not blocked by anything the first page left.
  db_.conn().Execute("update wap_setting set counter=5 where userid=1");
}

TEST_F(PooledDatabase, ConnectionWhoseStateAPageChangedIsDropped) {
  const char* statements[] = {
      "PRAGMA foreign_keys=OFF",
      "ATTACH DATABASE ':memory:' AS other",
      "CREATE TEMP TABLE scratch(x)",
      "CREATE TEMP VIEW v_scratch AS SELECT 1",
  };
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    auto page = PageConnection();
    page->Execute(sql);
    page->Close();
    EXPECT_EQ(pool_->IdleCount(Key()), 0u);
    auto clean = PageConnection();
    EXPECT_EQ(clean->Scalar("PRAGMA foreign_keys").ToLong(), 1);
    // A fresh connection holds only its own date triggers.
    EXPECT_EQ(clean->Scalar("select count(*) from sqlite_temp_master where name not like '%!_date!_%' escape '!'")
                  .ToLong(),
              0);
    // The page's own PRAGMA above makes this connection dirty as well: nothing is kept.
    clean->Close();
    pool_->Clear();
  }
}

TEST_F(PooledDatabase, RunsInWriteAheadLogMode) {
  Connection plain(DatabaseConfig{db_.dir(), "", ""});
  plain.Open(TestDatabase::kConnectionString);
  EXPECT_EQ(plain.Scalar("PRAGMA journal_mode").TextOrEmpty(), "wal");
}

// Holds the write lock on another connection until told to let go.
class LockHolder {
 public:
  explicit LockHolder(const TestDatabase& db) : conn_(db.NewConnection()) {
    conn_->BeginTransaction();
    conn_->Execute("update wap_setting set counter=counter+100 where userid=1");
  }
  void ReleaseAfter(std::chrono::milliseconds hold) {
    thread_ = std::thread([this, hold] {
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait_for(lock, hold, [this] { return release_; });
      conn_->Commit();
    });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      release_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  ~LockHolder() { Release(); }

 private:
  std::unique_ptr<Connection> conn_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool release_ = false;
};

TEST_F(PooledDatabase, WriterWaitsForALockHeldAboutASecond) {
  auto page = PageConnection();
  {
    LockHolder holder(db_);
    holder.ReleaseAfter(std::chrono::milliseconds(1000));
    // Both a single write and a transaction wait for the holder instead of failing.
    page->Execute("update wap_setting set counter=counter+1 where userid=1");
    holder.Release();
  }
  EXPECT_EQ(Counter(), 101);
  LockHolder again(db_);
  again.ReleaseAfter(std::chrono::milliseconds(1000));
  page->BeginTransaction();
  page->Execute("update wap_setting set counter=counter+1 where userid=1");
  page->Commit();
  again.Release();
  EXPECT_EQ(Counter(), 202);
}

TEST_F(PooledDatabase, LockHeldPastThePagesDeadlineFailsTheStatement) {
  LockHolder holder(db_);  // released only when the test ends
  auto page = PageConnection(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
  std::optional<Error> e =
      ThrownError([&] { page->Execute("update wap_setting set counter=counter+1 where userid=1"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number(), err::kDatabase);
  EXPECT_NE(e->description().find("database is locked"), std::string::npos) << e->description();
  page->Close();
  EXPECT_EQ(pool_->IdleCount(Key()), 1u) << "a lock held elsewhere is no fault of the connection";
}

TEST_F(PooledDatabase, ManyParallelCounterUpdatesAreAllCounted) {
  constexpr int kThreads = 16;
  constexpr int kPagesPerThread = 40;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPagesPerThread; ++i) {
        try {
          auto page = PageConnection();
          page->Scalar("select counter from wap_setting where userid=1");
          page->Execute("update wap_setting set counter=counter+1 where userid=1");
          if ((t + i) % 8 == 0) {  // some pages book money in a transaction meanwhile
            page->BeginTransaction();
            page->Execute("insert into member(m_name) values (?)",
                          {Variant("m" + std::to_string(t) + "-" + std::to_string(i))});
            page->Commit();
          }
        } catch (const Error& e) {
          ++failures;
          ADD_FAILURE() << e.description();
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Counter(), kThreads * kPagesPerThread);
  EXPECT_LE(pool_->IdleCount(Key()), static_cast<size_t>(kThreads));
}

// Under steady traffic some connection is nearly always inside a statement. The write-ahead log must
// still be copied back and started afresh now and then, or it grows with every commit for as long as
// the traffic lasts (and every commit pays for a checkpoint with its disk syncs). Page workers are
// processes, so the pages here run in processes of their own too.
TEST_F(PooledDatabase, WriteAheadLogStaysBoundedUnderSteadyTraffic) {
  constexpr int kProcesses = 4;
  constexpr int kPagesEach = 2500;  // 10,000 log pages of 4 KiB if the log never started again
  db_.conn().Close();  // a child must not inherit an open database
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        Connection page(DatabaseConfig{db_.dir(), "", ""});
        page.Open(TestDatabase::kConnectionString);
        for (int i = 0; i < kPagesEach; ++i) {
          page.Scalar("select counter from wap_setting where userid=1");
          page.Execute("update wap_setting set counter=counter+1 where userid=1");
        }
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  // Open while the children run, so that the log is not removed when the last of them closes.
  auto watcher = db_.NewConnection();
  watcher->Scalar("select counter from wap_setting where userid=1");
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto log = std::filesystem::file_size(db_.file().string() + "-wal");
  EXPECT_LT(log, 3000u * 4096u) << "the log kept growing under steady traffic";
  EXPECT_EQ(watcher->Scalar("select counter from wap_setting where userid=1").ToLong(), kProcesses * kPagesEach);
}

// A reader that keeps its snapshot (a backup, the sqlite3 tool) holds the log: the writers go on,
// and once it lets go, the log is started again from its beginning.
TEST_F(PooledDatabase, WriteAheadLogStartsAgainAfterALongReaderLetsGo) {
  auto writer = PageConnection();
  auto reader = db_.NewConnection();
  reader->Execute("begin");
  EXPECT_EQ(reader->Scalar("select counter from wap_setting where userid=1").ToLong(), 0);
  for (int i = 0; i < 1500; ++i) writer->Execute("update wap_setting set counter=counter+1 where userid=1");
  EXPECT_EQ(reader->Scalar("select counter from wap_setting where userid=1").ToLong(), 0);
  reader->Execute("commit");
  std::this_thread::sleep_for(internal::SqliteBackend::kCheckpointRetry + std::chrono::milliseconds(200));
  for (int i = 0; i < 10; ++i) writer->Execute("update wap_setting set counter=counter+1 where userid=1");
  // busy, pages in the log, pages copied back
  QueryResult log = reader->Select("PRAGMA wal_checkpoint(PASSIVE)");
  ASSERT_EQ(log.rows.size(), 1u);
  EXPECT_LT(log.rows[0][1].ToLong(), 100) << "the log did not start again";
  EXPECT_EQ(Counter(), 1510);
}

TEST(WriteDurability, RelaxesOnlyVisitCountersTheLoginRegistryAndSessions) {
  using internal::WriteDurability;
  struct Case {
    const char* sql;
    WriteDurability expected;
  } cases[] = {
      {"update wap_setting set counter=counter+1 where userid=?", WriteDurability::kRelaxed},
      {"UPDATE wap_setting SET counter = counter + 1 WHERE userid = ?", WriteDurability::kRelaxed},
      {"update online set o_time=getdate() where o_name=?", WriteDurability::kRelaxed},
      {"insert into online(o_name) values (?)", WriteDurability::kRelaxed},
      {"delete from online where o_name=?", WriteDurability::kRelaxed},
      {"insert into web_session (id_hash, vals) values (?, ?)", WriteDurability::kRelaxed},
      {"update web_session set vals=?, expires=dateadd(s, ?, getdate()) where id_hash=?", WriteDurability::kRelaxed},
      {"delete from web_session where expires < getdate()", WriteDurability::kRelaxed},
      {"delete from web_sessions_archive where 1=1", WriteDurability::kFull},
      {"update member set m_money=m_money-? where id=?", WriteDurability::kFull},
      {"update wap_setting set counter=counter+1, showtempletepic=1 where userid=?", WriteDurability::kFull},
      {"update wap_setting set counter=(select m_money from member) where userid=?", WriteDurability::kRelaxed},
      {"insert into bank(b_money) values (?)", WriteDurability::kFull},
      {"delete from member where id=?", WriteDurability::kFull},
      {"update member set counter='x' where id=1", WriteDurability::kFull},
      {"update /* online */ member set m_lock=1", WriteDurability::kFull},
      {"", WriteDurability::kFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(internal::WriteDurabilityOf(c.sql), c.expected);
  }
}

TEST(WriteDurability, EachWriteCommitsWithItsSynchronousLevel) {
  TestDatabase db;
  Connection& conn = db.conn();
  conn.Execute("insert into wap_setting(userid) values (1)");
  constexpr int64_t kNormal = 1, kFull = 2;
  conn.Execute("update wap_setting set counter=counter+1 where userid=1");
  EXPECT_EQ(conn.Scalar("PRAGMA synchronous").ToLong(), kNormal);
  conn.Execute("update member set m_lock=1 where id=7");
  EXPECT_EQ(conn.Scalar("PRAGMA synchronous").ToLong(), kFull);
  conn.Execute("update wap_setting set counter=counter+1 where userid=1");
  conn.BeginTransaction();
  EXPECT_EQ(conn.Scalar("PRAGMA synchronous").ToLong(), kFull) << "a transaction commits in full";
  conn.Execute("update wap_setting set counter=counter+1 where userid=1");
  conn.Commit();
}

}  // namespace
}  // namespace velmora
