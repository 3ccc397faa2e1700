// SqliteBackend: the embedded database, one SQLite file of the installation's data folder.
//
// Every connection it opens runs in write-ahead-log mode so readers never block the writer, enforces
// foreign keys, and registers the server functions the statements use:
//   getdate()               the machine's local time now, "YYYY-MM-DD HH:MM:SS"
//   datediff(unit, a, b)    see internal::DateDiff; NULL when a or b is NULL
//   dateadd(unit, n, a)     see internal::DateAdd, as "YYYY-MM-DD HH:MM:SS"; NULL when a is NULL
//   to_datetime(x)          x as "YYYY-MM-DD HH:MM:SS" (date-only and unpadded forms accepted);
//                           fails for text that is no date. The schema's triggers use it so that a
//                           date bound as text is stored in the one comparable form.
//
// Storage of values (see internal::DeclaredVarType for reading back):
//   Currency -> INTEGER ten-thousandths;  Date -> TEXT "YYYY-MM-DD HH:MM:SS";  Boolean -> 0/1;
//   Integer/Long -> INTEGER;  Double -> REAL;  text -> TEXT;  Empty and Null -> NULL.
// So "m_money=m_money+?" with a Currency parameter adds exactly. Money must be bound as Currency: a
// number or text bound into a MONEY column counts as ten-thousandths.
//
// Locks. A statement that finds the write lock held by another connection waits for it in short
// steps (well under a millisecond at first, never more than two) until the busy deadline (see
// DatabaseBackend::SetBusyDeadline), then fails with "database is locked". BeginTransaction takes the
// write lock at once (BEGIN IMMEDIATE), so a transaction never fails half way for want of it.
//
// Durability. Each write is committed as WriteDurabilityOf (write_durability.h) asks: kFull with
// synchronous=FULL (the log is on the disk when the statement returns), kRelaxed with
// synchronous=NORMAL; a transaction always commits as kFull.
//
// Checkpoints. After a commit that leaves kCheckpointFrames pages or more in the write-ahead log,
// the connection copies the log back into the database and waits up to kCheckpointWait for
// connections still reading from the log, so that the next writer starts the log from its beginning
// (a RESTART checkpoint). SQLite's own automatic checkpoint copies the log back but never waits:
// under steady traffic some connection is nearly always inside a statement, the log is never
// started again, and it grows with every commit for as long as the traffic lasts (about 20 MB a
// second of mobile home pages here), each commit paying for a checkpoint with two disk syncs.
// A checkpoint that cannot finish in that moment (a long reader such as a backup or the sqlite3
// tool, another checkpoint, a writer holding the lock, or on a busy machine a reader that lost the
// processor in the middle of a statement) has still copied back what it could; this connection tries
// again kCheckpointRetry later, or sooner once the log has grown by another kCheckpointFrames pages.
// While a reader stays, the writers so lose at most a wait of kCheckpointWait per connection and
// second, or per kCheckpointFrames pages written; and however short the moments the readers leave, the
// log's growth brings the next try.
//
// A page's snapshot (SetPageSnapshot). The page's first query opens a read transaction (a deferred
// BEGIN) that its later queries share, so that the page takes the write-ahead log's read lock once
// instead of once per statement. The first statement that is not a plain query ends it first (its
// COMMIT holds no writes), so a write and everything after it see the current data, and
// BeginTransaction works as on any connection; ResetForReuse, and so the end of the page, ends it
// too. InTransaction does not count this read transaction.
//
// Prepared statements are kept per connection, by statement text (up to kMaxCachedStatements), and
// reset after each run, so a connection taken again from the pool runs its statements without
// preparing them anew.
//
// Failure: every failure throws velmora::Error kDatabase with SQLite's message.
// Thread-safety: one thread at a time; other connections to the same file may work concurrently.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/database/database_backend.h"
#include "platform/database/write_durability.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velmora::internal {

class SqliteBackend : public DatabaseBackend {
 public:
  // Opens an existing database file (never creates one). Throws kDatabase when it cannot.
  static std::unique_ptr<SqliteBackend> OpenExisting(const std::filesystem::path& file);
  // Creates a new, empty database file. REQUIRES: the file does not exist.
  static std::unique_ptr<SqliteBackend> CreateNew(const std::filesystem::path& file);

  ~SqliteBackend() override;
  SqliteBackend(const SqliteBackend&) = delete;
  SqliteBackend& operator=(const SqliteBackend&) = delete;

  StatementResult Run(std::string_view sql, const std::vector<Variant>& params) override;
  void BeginTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() const override;
  SourceInfo DescribeSource(std::string_view name) override;
  void SetBusyDeadline(std::chrono::steady_clock::time_point deadline) override { busy_deadline_ = deadline; }
  void SetPageSnapshot(bool on) override { page_snapshot_ = on; }
  void EndSnapshot() override;
  bool ResetForReuse() override;
  bool IsAlive() override { return true; }          // a file: nothing can end it from outside
  bool MayReconnect() const override { return false; }

  static constexpr size_t kMaxCachedStatements = 128;
  static constexpr int kCheckpointFrames = 1000;
  static constexpr std::chrono::milliseconds kCheckpointWait{5};
  static constexpr std::chrono::milliseconds kCheckpointRetry{1000};

  // Runs a script of several statements without parameters (schema creation).
  void RunScript(std::string_view script);

  // Gives every DATETIME column of the database's tables a temporary trigger (of this connection
  // only) that stores a written value in the comparable form "YYYY-MM-DD HH:MM:SS", whatever form it
  // was written in ("2026-3-5" becomes "2026-03-05 00:00:00"); text that is no date makes the
  // statement fail. The triggers call a function this program registers, so they are never stored in
  // the file: the stock sqlite3 tool can still write every column. Opening a connection does this;
  // call it again after creating tables on this connection.
  void AddDateTriggers();

 private:
  explicit SqliteBackend(sqlite3* db);
  static std::unique_ptr<SqliteBackend> OpenFile(const std::filesystem::path& file, int flags);
  struct CachedStatement {
    sqlite3_stmt* stmt = nullptr;  // null for text holding no statement
    bool read_only = true;
    bool starts_transaction = false;  // BEGIN or SAVEPOINT: a transaction, committed in full
    WriteDurability durability = WriteDurability::kFull;
    std::string source_table;  // SingleSourceName of the text, for queries
  };
  // Our own statements (configuration, durability, transactions) run with this set, so that the
  // authorizer does not take them for a page's changes to the connection.
  class InternalScope;

  void Configure();
  // Before a page's statement: opens the page's snapshot for a query, ends it for anything else.
  void SnapshotFor(const CachedStatement& entry);
  const CachedStatement& Prepare(std::string_view sql);
  void SetDurability(WriteDurability durability);
  void RunInternal(std::string_view sql);
  [[noreturn]] void Fail(std::string_view context);
  static int BusyWait(void* self, int count);
  static int AfterCommit(void* self, sqlite3* db, const char* schema, int frames);
  static int Authorize(void* self, int action, const char*, const char*, const char*, const char*);

  sqlite3* db_;
  std::unordered_map<std::string, CachedStatement> statements_;
  bool reusable_ = true;
  bool page_snapshot_ = false;  // the page's queries share one read transaction
  bool snapshot_open_ = false;  // that read transaction is open now
  bool snapshot_over_ = false;  // it ended for this page: every statement sees the current data
  bool internal_ = false;
  bool durability_known_ = false;
  WriteDurability durability_ = WriteDurability::kFull;
  std::chrono::steady_clock::time_point busy_deadline_{};
  std::chrono::steady_clock::time_point busy_since_{};
  // After a checkpoint that could not finish: when to try again, and the log's size it left.
  std::chrono::steady_clock::time_point next_checkpoint_at_{};
  int unfinished_checkpoint_frames_ = 0;
};

}  // namespace velmora::internal
