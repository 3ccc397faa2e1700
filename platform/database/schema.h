// The database schema: every table and view of the system, and creation of a database from it.
//
//   CreateDatabase(data_dir / "velmora.db");   // fails when the file exists
//   CreateServerDatabase("server=db,5432;database=velmora;uid=velmora;pwd=secret");
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

// The DDL of the embedded database, statements separated by ";".
const std::string& SchemaSql();
// Creates a new embedded database file with the schema. Throws velmora::Error when the file exists
// or a statement fails (the partial file is removed).
void CreateDatabase(const std::filesystem::path& file);

// The DDL of a server (PostgreSQL) database: the dialect's functions, the schema and every step,
// translated from SchemaSql() (internal::PostgresSchemaFromSqlite), and the version table.
std::string ServerSchemaSql();
// Creates the schema in an existing database on a PostgreSQL server, named by a connection string
// ("server=host,port;database=D;uid=U;pwd=P"), in one transaction. Throws velmora::Error when the
// database holds tables of this program already (nothing is changed) or a statement fails (nothing
// is kept). The login must own the database (it creates the citext extension, a trusted one).
void CreateServerDatabase(std::string_view connection_string);

}  // namespace velmora
