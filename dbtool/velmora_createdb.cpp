// velmora-createdb FILE: creates a new embedded database with every table and view of the system.
//
//   velmora-createdb data/velmora.db
//
// Refuses an existing file; on failure nothing is left behind. Exit status 0 on success, 1 on
// failure (the reason on standard error), 2 for a wrong command line.
#include <iostream>

#include "platform/database/schema.h"
#include "platform/error.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]).empty() || std::string_view(argv[1]) == "--help") {
    std::cerr << "usage: velmora-createdb FILE\n"
                 "Creates the embedded database FILE (for example data/velmora.db) with the schema.\n";
    return 2;
  }
  try {
    velmora::CreateDatabase(argv[1]);
  } catch (const velmora::Error& e) {
    std::cerr << "velmora-createdb: " << e.description() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "velmora-createdb: " << e.what() << "\n";
    return 1;
  }
  std::cout << "created " << argv[1] << "\n";
  return 0;
}
