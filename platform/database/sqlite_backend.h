// SqliteBackend: the embedded database, one SQLite file of the installation's data folder.
//
// Every connection it opens waits up to five seconds for a lock held by another request instead of
// failing (busy timeout), runs in write-ahead-log mode so readers never block the writer, enforces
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
// Failure: every failure throws velmora::Error kDatabase with SQLite's message.
// Thread-safety: one thread at a time; other connections to the same file may work concurrently.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/database/database_backend.h"

struct sqlite3;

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

  // Runs a script of several statements without parameters (schema creation).
  void RunScript(std::string_view script);

 private:
  explicit SqliteBackend(sqlite3* db);
  static std::unique_ptr<SqliteBackend> OpenFile(const std::filesystem::path& file, int flags);
  void Configure();
  [[noreturn]] void Fail(std::string_view context) const;

  sqlite3* db_;
};

}  // namespace velmora::internal
