// velmora-createdb: creates a new database with every table and view of the system, or brings an
// existing one up to the schema version of this program. The database is an embedded file, or a
// database on a PostgreSQL server given as a URL (which must exist, empty, owned by the login).
//
//   velmora-createdb data/velmora.db              # a new database (refuses an existing file)
//   velmora-createdb --upgrade data/velmora.db    # applies the schema steps the database lacks
//   velmora-createdb --version data/velmora.db    # prints the database's schema version
//   velmora-createdb postgresql://velmora@db.example:5432/velmora   # password from PGPASSWORD
//
// On failure nothing is left behind (a new file is removed, an upgrade is rolled back). Exit status 0
// on success, 1 on failure (the reason on standard error), 2 for a wrong command line.
#include <iostream>
#include <string>
#include <string_view>

#include "platform/database/connection_string.h"
#include "platform/database/schema.h"
#include "platform/database/schema_version.h"
#include "platform/error.h"

namespace {

int Usage() {
  std::cerr << "usage: velmora-createdb FILE|URL\n"
               "       velmora-createdb --upgrade FILE|URL\n"
               "       velmora-createdb --version FILE|URL\n"
               "Creates the embedded database FILE (for example data/velmora.db) or the schema in the empty\n"
               "PostgreSQL database URL (postgresql://USER[:PASSWORD]@HOST[:PORT]/DB; without a password in\n"
               "the URL, libpq reads PGPASSWORD or ~/.pgpass), brings an existing one up to this program's\n"
               "schema version ("
            << velmora::CurrentSchemaVersion()
            << "), or prints its version.\n"
               "Upgrade while no server uses the database, after a backup.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view action = "create";
  std::string file;
  if (argc == 2) {
    file = argv[1];
  } else if (argc == 3 && (std::string_view(argv[1]) == "--upgrade" || std::string_view(argv[1]) == "--version")) {
    action = std::string_view(argv[1]).substr(2);
    file = argv[2];
  } else {
    return Usage();
  }
  if (file.empty() || file == "--help" || file.starts_with("--")) return Usage();
  const bool server = file.starts_with("postgresql://") || file.starts_with("postgres://");
  try {
    if (server) {
      const std::string conn = velmora::internal::FormatConnectionString(velmora::internal::ParseDatabaseUrl(file));
      const std::string shown = velmora::internal::ParseDatabaseUrl(file).database;
      if (action == "create") {
        velmora::CreateServerDatabase(conn);
        std::cout << "created the schema in " << shown << " (schema version " << velmora::CurrentSchemaVersion()
                  << ")\n";
      } else if (action == "upgrade") {
        const int from = velmora::ServerSchemaVersion(conn);
        const int applied = velmora::UpgradeServerDatabase(conn);
        if (applied == 0) {
          std::cout << shown << " is at schema version " << from << " already\n";
        } else {
          std::cout << "upgraded " << shown << " from schema version " << from << " to "
                    << velmora::CurrentSchemaVersion() << "\n";
        }
      } else {
        std::cout << velmora::ServerSchemaVersion(conn) << "\n";
      }
    } else if (action == "create") {
      velmora::CreateDatabase(file);
      std::cout << "created " << file << " (schema version " << velmora::CurrentSchemaVersion() << ")\n";
    } else if (action == "upgrade") {
      const int from = velmora::SchemaVersion(file);
      const int applied = velmora::UpgradeDatabase(file);
      if (applied == 0) {
        std::cout << file << " is at schema version " << from << " already\n";
      } else {
        std::cout << "upgraded " << file << " from schema version " << from << " to "
                  << velmora::CurrentSchemaVersion() << "\n";
      }
    } else {
      std::cout << velmora::SchemaVersion(file) << "\n";
    }
  } catch (const velmora::Error& e) {
    std::cerr << "velmora-createdb: " << e.description() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "velmora-createdb: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
