// PostgresBackend: a database on a PostgreSQL server, reached through libpq, for installations that
// several web hosts share.
//
//   internal::ConnectionSettings s{"db.example.com,5432", "velmora", "velmora", "secret"};
//   auto db = PostgresBackend::Connect(s);
//   db->Run("update member set m_money=m_money+? where id=?", {Variant(Money::FromWhole(5)), Variant(7)});
//
// The server is "host" or "host,port" (also "host:port"); the database, user and password are those
// of the connection string (an empty password lets libpq look in PGPASSWORD or ~/.pgpass).
//
// Statements are turned into the server's text by internal::RewriteForPostgres (sql_dialect.h) and
// prepared once per connection as named statements, kept by statement text (up to
// kMaxCachedStatements); the dialect's functions (getdate, datediff, dateadd, date + days) are part
// of the database's schema. Parameters travel as text with their types inferred by the server:
// Currency as an exact decimal ("12.3456", never binary floating point), Date as
// "YYYY-MM-DD HH:MM:SS" (timestamp without time zone), Boolean as 1/0. Results read back as the
// embedded backend's do (internal::PostgresColumnVarType): NUMERIC(19,4) as Currency, timestamps as
// Date, integers as Long, and so on.
//
// An INSERT into a table with an id column returns the new row's id (last_insert_id), which the
// backend asks for with RETURNING in the same statement.
//
// A lost connection. When the server ends the connection (a restart, pg_terminate_backend), IsAlive
// tells so for an idle one and MayReconnect after a failed statement; a COMMIT that fails that way
// throws err::kCommitOutcomeUnknown, since the server may have committed before the link broke.
//
// Transactions. BeginTransaction takes one transaction-level advisory lock that every writer's
// transaction takes, so that transactions serialise as on the embedded database (whose BEGIN
// IMMEDIATE takes its write lock): a balance read and the debit that depends on it see no other
// transaction's booking in between, on whichever host they run. Statements outside transactions
// run on their own (READ COMMITTED); conditional updates and unique keys guard them. A failed
// statement inside a transaction ends the transaction on the server: only Rollback helps then, and
// Commit throws.
//
// Locks. A statement that waits for another connection's lock fails with kDatabase after the busy
// deadline (lock_timeout), ten seconds by default.
//
// Failure: every failure throws velmora::Error kDatabase with the server's message.
// Thread-safety: one thread at a time; other connections may work concurrently.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/database/connection_string.h"
#include "platform/database/database_backend.h"

struct pg_conn;
struct pg_result;

namespace velmora::internal {

// Host and port of a server value: "db", "db,5433", "db:5433". An empty port means the default.
struct ServerAddress {
  std::string host;
  std::string port;
};
ServerAddress ParseServerAddress(std::string_view server);

class PostgresBackend : public DatabaseBackend {
 public:
  // Connects; throws kDatabase (the server's message, never the password) when it cannot.
  static std::unique_ptr<PostgresBackend> Connect(const ConnectionSettings& settings);

  ~PostgresBackend() override;
  PostgresBackend(const PostgresBackend&) = delete;
  PostgresBackend& operator=(const PostgresBackend&) = delete;

  StatementResult Run(std::string_view sql, const std::vector<Variant>& params) override;
  // The query is sent in the same round trip as the next statement when that one is a query outside
  // a transaction; its answer is kept for the statement after, if that is the same text with the
  // same values, and dropped otherwise.
  void ReadAhead(std::string_view sql, const std::vector<Variant>& params) override;
  void BeginTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() const override;
  SourceInfo DescribeSource(std::string_view name) override;
  void SetBusyDeadline(std::chrono::steady_clock::time_point deadline) override { busy_deadline_ = deadline; }
  bool ResetForReuse() override;
  // An idle connection is dead when the server has closed it or has sent anything unasked (a server
  // sends an idle session nothing but the notice that it ends it).
  bool IsAlive() override;
  bool MayReconnect() const override;

  // Runs a script of several statements without parameters (schema creation), as it stands: no
  // rewriting. Throws kDatabase with the failing statement's message.
  void RunScript(std::string_view script);

  static constexpr size_t kMaxCachedStatements = 128;
  // The advisory lock key every transaction takes.
  static constexpr long long kTransactionLockKey = 0x76656c6d6f7261;  // "velmora"

 private:
  explicit PostgresBackend(pg_conn* conn);
  struct Prepared {
    std::string name;  // server-side statement name
    int param_count = 0;
    bool returns_id = false;  // RETURNING id was added
    bool resets_state = false;  // a statement whose effect on the session a reset cannot undo
    bool writes = false;        // INSERT, UPDATE, DELETE (or WITH): counts rows, may wait for locks
    bool empty = false;         // white space and comments only: nothing is run
    bool query = false;         // a SELECT
    std::string source_table;
  };
  const Prepared& Prepare(std::string_view sql);
  // Throws kDatabase with the server's message unless `result` reports success; never frees it.
  void Check(const pg_result* result, std::string_view context);
  void RunInternal(std::string_view sql);
  // "SET lock_timeout = <the time left to the busy deadline>", or "" when the connection has it set
  // already; sent together with the statement that needs it, not in a round trip of its own.
  std::string BusyDeadlineSetting() const;
  // Runs the SET and then the prepared statement in one pipeline; returns the statement's result,
  // which the caller frees (PQclear). Throws when the SET failed.
  pg_result* RunAfterSetting(const std::string& setting, const std::string& name,
                                 const std::vector<const char*>& values);
  bool TableHasId(const std::string& table);
  // Runs a prepared statement, after `setting` in one pipeline unless it is empty; the caller
  // frees the result.
  pg_result* Execute(const Prepared& entry, const std::string& setting, const std::vector<const char*>& values);
  // The server's refusal of a prepared statement whose result columns a schema change altered.
  static bool IsStalePlan(const pg_result* result);
  // Forgets the prepared statement of `sql`; its server-side statement is dropped now, or after the
  // open transaction.
  void ForgetStatement(const std::string& sql);
  void DropStaleStatements();
  // Converts a successful result of `entry` (checked by the caller).
  static StatementResult ReadResult(const Prepared& entry, const pg_result* rows);
  // Runs `entry` and then the pending read-ahead in one pipeline with one sync: one message out, one
  // implicit transaction of two queries (each with its own snapshot, as when sent alone; the second
  // is skipped when the first fails). Keeps the read-ahead's answer when it succeeded. Returns the
  // first statement's result, which the caller frees.
  pg_result* RunWithReadAhead(const Prepared& entry, const std::vector<const char*>& values);
  void DropReadAhead();

  pg_conn* conn_;
  std::unordered_map<std::string, Prepared> statements_;
  std::vector<std::string> stale_statements_;  // server-side names still to be dropped
  // A query announced by ReadAhead, then its answer once it ran with the statement before it.
  struct ReadAheadQuery {
    std::string sql;
    std::vector<std::optional<std::string>> values;  // as sent: text, or nullopt for NULL
    std::unique_ptr<pg_result, void (*)(pg_result*)> answer{nullptr, nullptr};
  };
  std::optional<ReadAheadQuery> read_ahead_;
  int statement_serial_ = 0;
  bool reusable_ = true;
  bool session_changed_ = false;  // a statement changed the session (see Prepared::resets_state)
  std::optional<std::unordered_set<std::string>> id_tables_;  // tables with an id column, lower case
  std::chrono::steady_clock::time_point busy_deadline_{};
  // The deadline lock_timeout was last set for; the default one is set when connecting.
  std::chrono::steady_clock::time_point applied_deadline_{};
};

}  // namespace velmora::internal
