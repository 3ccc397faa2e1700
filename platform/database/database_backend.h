// DatabaseBackend: what Connection and Recordset need from a database engine. The embedded SQLite
// backend (sqlite_backend.h) is the one in use; a PostgreSQL backend implements the same interface.
//
// Statements arrive in the components' dialect (see connection.h); a backend rewrites them through
// sql_dialect.h, binds the Variant parameters and reads results back as Variants of the column's
// declared kind. Every failure throws velmora::Error kDatabase with the engine's message.
// Thread-safety: one thread at a time; owned by one Connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/database/connection.h"
#include "platform/variant.h"

namespace velmora::internal {

// Outcome of one statement.
struct StatementResult {
  bool returns_rows = false;   // the statement is a query (it has result columns)
  QueryResult rows;            // all rows of a query, read at once
  int64_t rows_affected = 0;   // for INSERT, UPDATE, DELETE
  int64_t last_insert_id = 0;  // row key of the last row inserted on this connection
};

// What Recordset needs to write a row back to the table or view a query read.
struct SourceInfo {
  bool exists = false;
  bool is_view = false;
  std::string name;                  // as the database spells it
  std::vector<std::string> columns;  // in declaration order
  // Expression that identifies one row: "rowid" for a table; for a view, its "id" column when it has
  // one, else empty (the row is then found by all its values).
  std::string key_expression;
};

class DatabaseBackend {
 public:
  virtual ~DatabaseBackend() = default;

  // Runs one statement with "?" parameters. Text holding a second statement is refused.
  virtual StatementResult Run(std::string_view sql, const std::vector<Variant>& params) = 0;

  // A hint that the statement after the next one is this query (see Connection::ReadAhead). The
  // default ignores it.
  virtual void ReadAhead(std::string_view /*sql*/, const std::vector<Variant>& /*params*/) {}

  virtual void BeginTransaction() = 0;  // throws when one is already open
  // Throws when none is open; throws err::kCommitOutcomeUnknown when the COMMIT itself got no answer
  // (the connection broke during it), so that the transaction may have been committed.
  virtual void Commit() = 0;
  virtual void Rollback() = 0;          // does nothing when none is open
  virtual bool InTransaction() const = 0;

  virtual SourceInfo DescribeSource(std::string_view name) = 0;

  // A statement that finds the database locked by another connection waits for it until `deadline`
  // (the end of the page's time), then fails with kDatabase. The default time point means: up to
  // kDefaultBusyWait from the moment the wait began.
  virtual void SetBusyDeadline(std::chrono::steady_clock::time_point deadline) = 0;

  // A page's connection: its queries share one snapshot of the data (one read transaction) until its
  // first statement that is not a query (a write, a transaction of its own), EndSnapshot or
  // ResetForReuse; from then on every statement sees the data as it is when it runs. A backend
  // whose statements take no lock of their own to read may ignore it (the default).
  virtual void SetPageSnapshot(bool) {}
  // Ends the shared snapshot now, as a write would (see SetPageSnapshot).
  virtual void EndSnapshot() {}

  // Makes the connection ready for another page, as a fresh one would be: rolls back an open
  // transaction and leaves no statement running. Returns false when the connection must not be used
  // again (it failed, or a page changed its state in a way a reset cannot undo).
  virtual bool ResetForReuse() = 0;

  // False when the connection is known to be unusable before any statement runs on it: the server
  // ended it (a restart, a terminated backend) while it sat idle. Costs no round trip.
  virtual bool IsAlive() = 0;
  // True after a statement failed because the link to the server broke, when the connection held
  // nothing of its own (session settings, temporary objects) that a fresh connection would lack.
  // Never true for the embedded database.
  virtual bool MayReconnect() const = 0;
};

inline constexpr std::chrono::milliseconds kDefaultBusyWait{10000};

}  // namespace velmora::internal
