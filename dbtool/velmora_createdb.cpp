// velmora-createdb: creates a new embedded database with every table and view of the system, or
// brings an existing one up to the schema version of this program.
//
//   velmora-createdb data/velmora.db              # a new database (refuses an existing file)
//   velmora-createdb --upgrade data/velmora.db    # applies the schema steps the database lacks
//   velmora-createdb --version data/velmora.db    # prints the database's schema version
//
// On failure nothing is left behind (a new file is removed, an upgrade is rolled back). Exit status 0
// on success, 1 on failure (the reason on standard error), 2 for a wrong command line.
#include <iostream>
#include <string>
#include <string_view>

#include "platform/database/schema.h"
#include "platform/database/schema_version.h"
#include "platform/error.h"

namespace {

int Usage() {
  std::cerr << "usage: velmora-createdb FILE\n"
               "       velmora-createdb --upgrade FILE\n"
               "       velmora-createdb --version FILE\n"
               "Creates the embedded database FILE (for example data/velmora.db) with the schema, brings an\n"
               "existing one up to this program's schema version ("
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
  try {
    if (action == "create") {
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
