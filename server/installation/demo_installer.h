// The demo installation: a fresh, self-contained installation made from the demo folder of the
// source tree (demo/www, demo/seed/*.sql, demo/velmora.conf).
//
//   std::filesystem::path source = FindDemoSource(program_path, "");
//   InstallDemo(source, "/tmp/velmora-demo");
//   // -> /tmp/velmora-demo/www (copy of demo/www), /tmp/velmora-demo/data/velmora.db (schema + seeds),
//   //    /tmp/velmora-demo/velmora.conf
//
// The database login of the installation is the user "velmora" with a random password made for this
// installation; it is written into velmora.conf and the web root's conn.asp (the placeholder
// "@DB_PASSWORD@" of the demo files). Those two files and the database are readable by their owner
// only (0600), the data folder is 0700. Seed files run in name order in one transaction; afterwards every
// member password the seeds give in the clear is replaced by its salted hash.
//
// Failure: throws velmora::Error when the target already holds an installation (velmora.conf, www/ or
// data/ exists: nothing is touched), or when a step fails (what this call created is removed again).
// Thread-safety: not for concurrent use on one target.
#pragma once

#include <filesystem>
#include <string>

namespace velmora {

// The demo folder: `given` when not empty; else the first of <program folder>/../../demo (a build
// tree inside the source tree), <program folder>/../share/velmora/demo (an installed program), and
// the source tree the program was built from, that holds www/ and seed/. Throws velmora::Error naming the
// places tried when none does.
std::filesystem::path FindDemoSource(const std::filesystem::path& program, const std::filesystem::path& given);

// The folder of libvelmora.so and libwap.so for a program that was not told: the program's folder,
// its ../lib, the installed library folder (../lib/<arch>/velmora), or the build tree it was built in. Empty when none holds libvelmora.so.
std::filesystem::path FindLibraryDir(const std::filesystem::path& program);

// With `config_file` empty the configuration is DIR/velmora.conf; else it is written to config_file
// (an existing one keeps every setting but web_root, data_dir, db_user and db_password).
// With `database_url` ("postgresql://USER:PASS@HOST:PORT/DB", an existing empty database the login
// owns) the demo lives on that PostgreSQL database: the schema, the seeded rows and the hashed
// passwords go there in one transaction (seeded through a temporary embedded database, which is
// removed), and conn.asp names the server as "HOST,PORT" with the URL's database, user and password.
void InstallDemo(const std::filesystem::path& source, const std::filesystem::path& target,
                 const std::filesystem::path& config_file = {}, const std::string& database_url = {});

// An empty production installation: the installation's pages (without the demo members' folders), the
// schema with the templates' rows, and one administrator with the given name and password (stored
// hashed). Throws velmora::Error as InstallDemo does, and for an empty name or password.
void InstallProduction(const std::filesystem::path& source, const std::filesystem::path& target,
                       const std::string& admin_name, const std::string& admin_password,
                       const std::filesystem::path& config_file = {});

}  // namespace velmora
