// Schema versions: every database carries the version of its schema (SQLite's user_version), and an
// older database is brought up to date by applying the steps it lacks, in order, in one transaction.
//
//   int have = SchemaVersion(file);              // 1 for a database made before versions were kept
//   int applied = UpgradeDatabase(file);         // 0 when it is current already
//
// Version 1 is the schema of schema/*.sql; each later version is one step of statements. A new
// database gets the schema and every step (CreateDatabase). Steps are written in the embedded
// database's DDL; a server (PostgreSQL) database gets them translated (PostgresSchemaFromSqlite)
// and keeps its version in the one-row table velmora_schema_version.
//
//   int have = ServerSchemaVersion("server=db,5432;database=velmora;uid=velmora;pwd=...");
// Failure: throws velmora::Error when the file is no database, a step fails (nothing of the upgrade
// is kept), or the database is newer than this program knows.
// Thread-safety: an upgrade takes the database's write lock; run it while no server uses the file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

namespace internal {
class SqliteBackend;
// Applies the steps after `from` up to the current version and records the version; the caller
// holds the transaction.
void ApplySchemaSteps(SqliteBackend& db, int from);
// The statements of the steps after `from`, in order, as one script.
std::string SchemaStepsAfter(int from);
inline constexpr const char* kServerVersionTable = "velmora_schema_version";
int ReadSchemaVersion(SqliteBackend& db);
}  // namespace internal

// The version this program creates and expects.
int CurrentSchemaVersion();
int SchemaVersion(const std::filesystem::path& file);
// Returns the number of steps applied.
int UpgradeDatabase(const std::filesystem::path& file);

// The same for a database on a PostgreSQL server named by a connection string.
int ServerSchemaVersion(std::string_view connection_string);
int UpgradeServerDatabase(std::string_view connection_string);

}  // namespace velmora
