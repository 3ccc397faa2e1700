/*
 * Creates new databases from one SQLite schema text, either as an embedded file or inside an
 * existing PostgreSQL database. The file path claims the name, then runs the version 1 schema and
 * the later steps in one transaction. The server path translates the same text and steps into a
 * single script and runs that in a transaction too. Both refuse a target already in use, and after
 * a failure both undo their work before passing the original exception on.
 */
#include "platform/database/schema.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <system_error>

#include "platform/database/connection_string.h"
#include "platform/database/postgres_backend.h"
#include "platform/database/schema_version.h"
#include "platform/database/sql_dialect.h"
#include "platform/database/sqlite_backend.h"
#include "platform/error.h"

namespace velmora {
namespace internal {
extern const std::string_view kEmbeddedSchema;  // generated from schema/*.sql at build time
}  // namespace internal

namespace {

// The error-code form of remove is used because this runs inside a catch handler and a side file
// is often absent, which must not replace the exception being handled.
void RemoveDatabaseFiles(const std::filesystem::path& file) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::remove(file.string() + suffix, ec);
  }
}

}  // namespace

const std::string& SchemaSql() {
  static const std::string text(internal::kEmbeddedSchema);
  return text;
}

void CreateDatabase(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    throw Error(err::kFileAlreadyExists, "File already exists: " + file.string());
  }
  // A bare name such as "velmora.db" has an empty parent path, which would fail the directory
  // test, so the current directory stands in for it.
  const std::filesystem::path parent = file.parent_path().empty() ? "." : file.parent_path();
  if (!std::filesystem::is_directory(parent, ec)) {
    throw Error(err::kPathNotFound, "Path not found: " + parent.string());
  }
  // Claim the name exclusively first, so that a file made by someone else in the meantime is never
  // taken over (or removed on failure).
  // The database holds every account's data: readable by its owner only (0600, whatever the umask).
  int claim = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (claim < 0) {
    throw Error(err::kFileAlreadyExists, "Cannot create the database file: " + file.string());
  }
  ::close(claim);
  // The checks above throw outside this try, so an existing file is not removed by the handler.
  // The backend is local to the try and is therefore destroyed before its files are deleted.
  try {
    auto db = internal::SqliteBackend::CreateNew(file);
    // The transaction stays open across the next call, so the schema, the steps and the recorded
    // version are kept together or not at all.
    db->RunScript("BEGIN;\n" + SchemaSql() + "\n");
    internal::ApplySchemaSteps(*db, 1);
    db->RunScript("COMMIT;");
  } catch (...) {
    RemoveDatabaseFiles(file);
    throw;
  }
}

std::string ServerSchemaSql() {
  // The functions come first because the translated tables use getdate() and velmora_row_id. The
  // version row is written last and holds the current version, since the steps after 1 are part of
  // the script.
  return internal::PostgresDialectFunctions() + "\n" +
         internal::PostgresSchemaFromSqlite(SchemaSql() + "\n" + internal::SchemaStepsAfter(1)) + ";\nCREATE TABLE " +
         internal::kServerVersionTable + " (version INTEGER NOT NULL);\nINSERT INTO " +
         internal::kServerVersionTable + " (version) VALUES (" + std::to_string(CurrentSchemaVersion()) + ");\n";
}

void CreateServerDatabase(std::string_view connection_string) {
#ifdef VELMORA_HAVE_POSTGRESQL
  internal::ConnectionSettings settings = internal::ParseConnectionString(connection_string);
  if (internal::IsEmbeddedServer(settings.server)) {
    throw Error(err::kDatabase, "The connection string names the embedded database, not a server.");
  }
  auto db = internal::PostgresBackend::Connect(settings);
  internal::StatementResult existing =
      db->Run("select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace "
              "where n.nspname = current_schema() and c.relname in ('member', ?)",
              {Variant(internal::kServerVersionTable)});
  if (!existing.rows.rows.empty() && existing.rows.rows[0][0].ToLong() > 0) {
    throw Error(err::kFileAlreadyExists,
                "The database \"" + settings.database + "\" holds tables of this program already.");
  }
  db->BeginTransaction();
  try {
    db->RunScript(ServerSchemaSql());
    db->Commit();
  } catch (...) {
    // A failing rollback is swallowed so that the rethrow below still reports the error that
    // caused it.
    try {
      db->Rollback();
    } catch (...) {
    }
    throw;
  }
#else
  (void)connection_string;
  throw Error(err::kDatabase, "This program was built without the PostgreSQL client library.");
#endif
}

}  // namespace velmora
