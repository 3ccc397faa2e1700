// The database schema: every table and view of the system, and creation of a database from it.
//
//   CreateDatabase(data_dir / "velmora.db");   // fails when the file exists
#pragma once

#include <filesystem>
#include <string>

namespace velmora {

// The DDL of the embedded database, statements separated by ";".
const std::string& SchemaSql();
// Creates a new embedded database file with the schema. Throws velmora::Error when the file exists
// or a statement fails (the partial file is removed).
void CreateDatabase(const std::filesystem::path& file);

}  // namespace velmora
