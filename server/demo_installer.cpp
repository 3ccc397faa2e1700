/*
 * Finds the demo folder and the program library, and installs the demo as a new site with its own
 * database. InstallDemo copies the web root, creates the database, runs the seed scripts and
 * writes velmora.conf at the end. One random password, made for each installation, goes into
 * conn.asp, the database connection and velmora.conf. If a step throws, what was created is
 * removed and the error goes on to the caller.
 */
#include "server/demo_installer.h"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/database/connection.h"
#include "platform/database/schema.h"
#include "server/private_files.h"
#include "platform/error.h"
#include "platform/password_hash.h"
#include "server/sql_script.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDatabaseName = "velmora";
constexpr const char* kDatabaseUser = "velmora";
constexpr const char* kPasswordPlaceholder = "@DB_PASSWORD@";

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Error(err::kFileNotFound, "cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again and the loop ends. The searched text must not be empty.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string RandomPassword() {
  if (sodium_init() < 0) throw Error(err::kPermissionDenied, "libsodium could not start");
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  // Two hex digits for each of the 16 bytes and the closing zero make 33 characters. Hex digits
  // need no escaping in the connection string, where a semicolon would end the value.
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

bool IsDemoSource(const fs::path& folder) {
  // With an error code, a folder that is missing or cannot be read gives false instead of an
  // exception.
  std::error_code ec;
  return fs::is_directory(folder / "www", ec) && fs::is_directory(folder / "seed", ec);
}

fs::path ProgramFolder(const fs::path& program) {
  std::error_code ec;
  // The link names the running executable even when the program was started through PATH and its
  // first argument holds no folder. That argument serves only when the link cannot be read.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self.parent_path();
  return fs::absolute(program, ec).parent_path();
}

// Copies the web root, skipping symbolic links so that nothing outside the demo folder is copied.
void CopyWebRoot(const fs::path& from, const fs::path& to) {
  fs::create_directory(to);
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    const fs::directory_entry& entry = *it;
    // The iterator reaches a folder before its contents, so the parent of each destination already
    // exists.
    fs::path destination = to / fs::relative(entry.path(), from);
    if (entry.is_symlink()) {
      if (entry.is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (entry.is_directory()) {
      fs::create_directory(destination);
    } else if (entry.is_regular_file()) {
      fs::copy_file(entry.path(), destination);
    }
  }
}

void SeedDatabase(const fs::path& source, const fs::path& data_dir, const std::string& password) {
  std::vector<fs::path> seeds;
  if (fs::is_directory(source / "seed")) {
    for (const fs::directory_entry& entry : fs::directory_iterator(source / "seed")) {
      if (entry.is_regular_file() && entry.path().extension() == ".sql") seeds.push_back(entry.path());
    }
  }
  // Directory order is unspecified, and a script may need tables or rows from an earlier one.
  // Names compare as text: "10.sql" runs before "2.sql", while "02.sql" runs before "10.sql".
  std::sort(seeds.begin(), seeds.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });

  Connection db(DatabaseConfig{data_dir, kDatabaseUser, password});
  db.Open(std::string("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=sqlite;User ID=") +
          kDatabaseUser + ";Password=" + password + ";Initial Catalog=" + kDatabaseName);
  // One transaction spans the seeds and the password hashing, so the readable passwords are
  // replaced before anything is committed.
  Transaction transaction(db);
  for (const fs::path& seed : seeds) {
    for (const std::string& statement : SplitSqlScript(ReadFile(seed))) {
      try {
        db.Execute(statement);
      } catch (const Error& e) {
        // Adds the script's name and the first 200 characters of the statement, and keeps the
        // number and source of the original error.
        throw Error(e.number(), seed.filename().string() + ": " + e.description() + " in: " + statement.substr(0, 200),
                    e.source());
      }
    }
  }

  // Seeds keep passwords readable for their authors; the installation stores only salted hashes.
  QueryResult members = db.Select("select id, m_password from member");
  for (const std::vector<Variant>& row : members.rows) {
    if (row[1].IsEmptyOrNull()) continue;
    std::string stored = row[1].ToText();
    // A value that is already a hash stays as it is, since hashing it again would lock out the
    // member's real password.
    if (stored.empty() || IsPasswordHash(stored)) continue;
    db.Execute("update member set m_password=? where id=?", {Variant(HashPassword(stored)), row[0]});
  }
  transaction.Commit();
  db.Close();
}

}  // namespace

fs::path FindDemoSource(const fs::path& program, const fs::path& given) {
  // A folder given by the caller is the only one considered: if it is not a demo folder, the call
  // fails instead of falling back to the search.
  if (!given.empty()) {
    if (!IsDemoSource(given)) {
      throw Error(err::kPathNotFound, "the demo folder " + given.string() + " has no www/ and seed/ folders");
    }
    return fs::absolute(given);
  }
  fs::path folder = ProgramFolder(program);
  // For a program in /usr/local/bin the first candidate is /usr/demo and the last is
  // /usr/local/share/velmora/demo. The first match wins, so the order sets the preference.
  std::vector<fs::path> candidates = {folder / ".." / ".." / "demo"};
#ifdef VELMORA_SOURCE_DIR
  candidates.push_back(fs::path(VELMORA_SOURCE_DIR) / "demo");
#endif
  candidates.push_back(folder / ".." / "share" / "velmora" / "demo");
  std::string tried;
  for (const fs::path& candidate : candidates) {
    if (IsDemoSource(candidate)) return fs::weakly_canonical(candidate);
    tried += " " + candidate.lexically_normal().string();
  }
  throw Error(err::kPathNotFound, "no demo folder found (tried" + tried + "); give one with --demo-source");
}

fs::path FindLibraryDir(const fs::path& program) {
  fs::path folder = ProgramFolder(program);
  std::vector<fs::path> candidates = {folder, folder / ".." / "lib"};
#ifdef VELMORA_BINARY_DIR
  candidates.push_back(fs::path(VELMORA_BINARY_DIR) / "lib");
#endif
  std::error_code ec;
  for (const fs::path& candidate : candidates) {
    if (fs::exists(candidate / "libvelmora.so", ec)) return fs::weakly_canonical(candidate);
  }
  // An empty path tells the caller that the library was not found; unlike the demo folder, this is
  // not an error here.
  return {};
}

void InstallDemo(const fs::path& source, const fs::path& target_given) {
  const fs::path target = fs::absolute(target_given).lexically_normal();
  // This check must stay ahead of the try block, whose cleanup deletes www, data and velmora.conf
  // and would otherwise destroy an existing installation.
  for (const char* part : {"velmora.conf", "www", "data"}) {
    std::error_code ec;
    if (fs::exists(target / part, ec)) {
      throw Error(err::kFileAlreadyExists, target.string() + " already holds an installation (" + part +
                                               " exists); nothing was changed");
    }
  }
  if (!IsDemoSource(source)) {
    throw Error(err::kPathNotFound, "the demo folder " + source.string() + " has no www/ and seed/ folders");
  }

  std::error_code ec;
  // Noted before the folder is created, so the cleanup removes the target only if this call made
  // it.
  const bool created_target = !fs::exists(target, ec);
  try {
    fs::create_directories(target);
    const std::string password = RandomPassword();

    CopyWebRoot(source / "www", target / "www");
    fs::path conn = target / "www" / "conn.asp";
    if (fs::exists(conn)) WritePrivateFile(conn, ReplaceAll(ReadFile(conn), kPasswordPlaceholder, password));

    // The folder must exist before the database file is created in it, and the database before the
    // seeds run.
    CreatePrivateFolder(target / "data");
    CreateDatabase(target / "data" / (std::string(kDatabaseName) + ".db"));
    SeedDatabase(source, target / "data", password);

    // Written last: an installation with velmora.conf is a complete one.
    std::string config = ReadFile(source / "velmora.conf");
    WritePrivateFile(target / "velmora.conf", ReplaceAll(config, kPasswordPlaceholder, password));
  } catch (...) {
    // The cleanup calls report through ec, so a failed removal does not replace the exception that
    // is thrown on below.
    fs::remove_all(target / "www", ec);
    fs::remove_all(target / "data", ec);
    fs::remove(target / "velmora.conf", ec);
    if (created_target) fs::remove(target, ec);
    throw;
  }
}

}  // namespace velmora
