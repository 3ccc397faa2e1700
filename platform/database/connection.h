// Connection: a database connection in the manner of the host's data objects.
//
// Open takes either connection-string form the system uses:
//   OLE DB:  "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=S;User ID=U;Password=P;Initial
//   Catalog=D" ODBC:    "driver={SQL Server};server=S;uid=U;pwd=P;database=D"
// The four settings select the backend: server "sqlite" (any case) or "(local)" opens the embedded
// database, the file "<data_dir>/<D>.db", which must exist (D is a plain name: letters, digits, "_",
// "-", "."; no separators). When the installation sets a database login (db_user), U (any letter
// case) and P must match it. Any other server names a PostgreSQL server ("host", "host,port" or
// "host:port"), database D, login U/P, checked by that server (postgres_backend.h); a program built
// without libpq refuses such a server as unreachable.
//
// Statements are written once, in the dialect below, and run on every backend:
//   - parameters are "?" placeholders bound from Variants (never statement text built from values);
//   - getdate()                 the database clock, a date-time
//   - datediff(d, a, b)         calendar-day boundaries from a to b (also "dd", "day")
//   - dateadd(d, n, a)          a plus n days (also "yy", "m", "hh", "mi", "s")
//   - datediff(m|yy|hh|mi|s, a, b) count month, year, hour, minute and second boundaries
//   - select top n ...          the first n rows
//   - one statement per call: text holding a second statement is refused.
// Dialect differences are kept in platform/database/sql_dialect.*.
//
// Values. Bind money as Currency (Variant(Money)) and dates as Date; a date bound as text into a
// DATETIME column is stored in the one comparable form ("2026-3-5" -> "2026-03-05 00:00:00") and text
// that is no date fails the statement. Columns read back by their declared type: MONEY as Currency,
// DATETIME as Date, BIT as Boolean, SMALLINT as Integer, other integers as Long (Double beyond 32
// bits), text as String, NULL as Null. A computed column reads back by its value, except that one
// whose name ends in "money" ("select sum(b_money) as total_money") reads back as Currency and one
// holding exactly "YYYY-MM-DD HH:MM:SS" text (getdate(), dateadd(...)) as Date. Text compares without
// regard to letter case where the schema declares it (names, attribute keys).
//
//   auto conn = server.CreateConnection();
//   conn->Open(conn_string);
//   conn->Execute("update member set m_lock=1 where id=?", {Variant(int16_t{7})});
//   auto rs = conn->Query("select m_name from member where id=?", {Variant(int16_t{7})});
//
// Failure: every failure throws velmora::Error kDatabase whose description is the provider's message
// ("Login failed for user 'x'.", "Cannot open database \"D\" requested by the login. The login
// failed.", the statement error); statements on a closed connection throw kOperationOnClosed.
// Busy: a statement waits for another connection's write lock until the busy deadline of the
// config (the end of the page's time; by default ten seconds from the wait's start), then fails.
// Lost connections (a database server restarted, or a connection ended from the server's side): a
// query outside a transaction, or the BEGIN of a transaction, that fails because the link broke is
// run once more on a fresh connection, once per Open; nothing is repeated that may have changed
// data. A COMMIT without an answer throws err::kCommitOutcomeUnknown.
// Pooling: with a ConnectionPool in the config, Open takes an open connection to the same database
// from the pool (after the same login check) and Close gives it back reset; see connection_pool.h.
// Thread-safety: one thread at a time; separate connections may be used from separate threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component/dispatch.h"
#include "platform/database/connection_string.h"
#include "platform/variant.h"

namespace velmora {

class ConnectionPool;
class Recordset;

namespace internal {
class DatabaseBackend;
struct StatementResult;
}  // namespace internal

struct DatabaseConfig {
  DatabaseConfig() = default;
  DatabaseConfig(std::filesystem::path data_dir_, std::string user_, std::string password_,
                 std::shared_ptr<ConnectionPool> pool_ = nullptr,
                 std::chrono::steady_clock::time_point busy_deadline_ = {})
      : data_dir(std::move(data_dir_)),
        user(std::move(user_)),
        password(std::move(password_)),
        pool(std::move(pool_)),
        busy_deadline(busy_deadline_) {}

  std::filesystem::path data_dir;  // folder of the embedded database files
  std::string user;                // required login of the embedded database; empty: any
  std::string password;
  // Where open connections are kept between pages; none: each Open opens and Close closes.
  std::shared_ptr<ConnectionPool> pool;
  // How long a statement waits for another connection's lock; the default time point: ten seconds.
  std::chrono::steady_clock::time_point busy_deadline{};
  // A page's connection: its queries share one snapshot of the data until its first statement that
  // is not a query (a write, a transaction), EndSnapshot or Close; everything after that sees the
  // data as it is when it runs (see Connection::EndSnapshot).
  bool page_snapshot = false;
};

// Result rows of one query, fixed when the query ran (keyset-like: an exact count).
struct QueryResult {
  std::vector<std::string> columns;
  std::vector<VarType> column_types;  // declared type where known (kCurrency, kDate, ...), else kEmpty
  std::vector<std::vector<Variant>> rows;
  std::string source_table;  // single table or view of the FROM clause, when there is one
};

class Connection : public Dispatch {
 public:
  explicit Connection(DatabaseConfig config);
  ~Connection() override;  // closes (gives the connection back to the pool)

  // Opens the connection. Throws kDatabase on any failure; the connection stays closed.
  void Open(std::string_view connection_string);
  bool IsOpen() const;
  void Close();  // closing a closed connection does nothing

  // Runs one statement (every statement of Execute, Query, Select and Scalar goes through it).
  internal::StatementResult Run(std::string_view sql, const std::vector<Variant>& params);
  // Runs a statement; returns the rows affected (0 for statements that affect none).
  int64_t Execute(std::string_view sql, const std::vector<Variant>& params = {});
  // Runs a query and returns an open recordset over its rows (read-only).
  std::shared_ptr<Recordset> Query(std::string_view sql, const std::vector<Variant>& params = {});
  // Runs a query and returns its rows.
  QueryResult Select(std::string_view sql, const std::vector<Variant>& params = {});
  // The first column of the first row, or Empty when there is no row.
  Variant Scalar(std::string_view sql, const std::vector<Variant>& params = {});
  // Tells the connection that the statement after the next one will be this query with these
  // values. A database server reached over the network may then send both in one round trip and
  // answer the second from what it kept; it runs at the moment of the first, which no statement of
  // the page comes between. A hint only: anything else (a different next statement, different
  // values, a write or a transaction first) drops it. Does nothing when closed.
  void ReadAhead(std::string_view sql, const std::vector<Variant>& params = {});

  // Transactions: every statement between Begin and Commit commits together or not at all.
  // Nesting is not supported (throws kDatabase).
  void BeginTransaction();
  void Commit();
  void Rollback();  // does nothing when no transaction is open

  // With page_snapshot: the statements from now on see the data as it is when each runs, as after a
  // write (a read that must see other connections' latest writes, a counter). Does nothing
  // otherwise, or when closed.
  void EndSnapshot();

  // Statements that serialise writers for a balance test and its debit: on the embedded backend
  // BeginTransaction takes the write lock at once (BEGIN IMMEDIATE); on a server database every
  // transaction takes the same advisory lock, which every host's transactions see.

  // For page scripts: Execute(sql[, params array]), Open, Close, State.
  std::string_view TypeName() const override { return "Connection"; }
  Variant Invoke(std::string_view name, Args& args) override;
  Variant GetProperty(std::string_view name) override;

  internal::DatabaseBackend& backend();  // REQUIRES: IsOpen()

 private:
  void OpenWith(const internal::ConnectionSettings& settings);
  // Puts a fresh server connection in place of one whose link broke; false when none may be taken.
  bool Reconnect();

  DatabaseConfig config_;
  std::unique_ptr<internal::DatabaseBackend> backend_;
  std::string pool_key_;  // the database the open backend belongs to
  // A server database's settings, for a fresh connection when the link breaks (Reconnect).
  internal::ConnectionSettings server_settings_;
  bool reconnected_ = false;  // once per Open
};

// Rolls back on scope exit unless Commit() was called.
class Transaction {
 public:
  explicit Transaction(Connection& connection) : connection_(connection) { connection_.BeginTransaction(); }
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Connection& connection_;
  bool done_ = false;
};

}  // namespace velmora
