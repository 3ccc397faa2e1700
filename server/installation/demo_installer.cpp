/*
 * Sets up a new installation from a demo folder: it copies the web root, creates and seeds an
 * embedded database, optionally moves the rows to a PostgreSQL server, and writes the
 * configuration at the end. InstallDemo and InstallProduction only fill in a plan; Install carries
 * it out and removes the created folders when a step throws. One random password, made per
 * installation, links the connection page, the seeding connection and the configuration. The two
 * Find functions locate the demo folder and the libraries from the place of the running program.
 */
#include "server/installation/demo_installer.h"

#include <algorithm>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/config_text.h"
#include "platform/database/connection.h"
#include "platform/database/connection_string.h"
#include "platform/database/database_backend.h"
#include "platform/database/postgres_backend.h"
#include "platform/database/schema.h"
#include "platform/database/sql_dialect.h"
#include "platform/database/sqlite_backend.h"
#include "server/installation/private_files.h"
#include "platform/error.h"
#include "platform/random_text.h"
#include "platform/password_hash.h"
#include "server/installation/sql_script.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDatabaseName = "velmora";
constexpr const char* kDatabaseUser = "velmora";
// Stands in the demo's conn.asp and velmora.conf wherever the generated password belongs.
constexpr const char* kPasswordPlaceholder = "@DB_PASSWORD@";

// Binary mode keeps the bytes as they are, including the CR LF line ends of the pages.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Error(err::kFileNotFound, "cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since an empty one matches everywhere
// and the loop would not end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string RandomPassword() { return RandomHex(16); }

// Both folders are required even for a production installation, which does not run the seed files.
// An error while looking counts as no.
bool IsDemoSource(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder / "www", ec) && fs::is_directory(folder / "seed", ec);
}

// The link in /proc names the real executable even when the program was started through PATH or a
// symbolic link. The path given by the caller is the fallback where that link cannot be read.
fs::path ProgramFolder(const fs::path& program) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self.parent_path();
  return fs::absolute(program, ec).parent_path();
}

// Copies the web root, skipping symbolic links so that nothing outside the demo folder is copied, and
// whatever `skip` names (a path relative to the web root).
void CopyWebRoot(const fs::path& from, const fs::path& to, bool (*skip)(const fs::path&)) {
  fs::create_directory(to);
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    const fs::directory_entry& entry = *it;
    const fs::path relative = fs::relative(entry.path(), from);
    fs::path destination = to / relative;
    // A skipped folder must also stop the recursion; otherwise its files would come next, and
    // their destination folder was never created.
    if (skip != nullptr && skip(relative)) {
      if (entry.is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (entry.is_symlink()) {
      if (entry.is_directory()) it.disable_recursion_pending();
      continue;
    }
    // The iterator yields a folder before its contents, so the parent exists when a file is
    // copied. Other kinds, such as sockets or pipes, are passed over.
    if (entry.is_directory()) {
      fs::create_directory(destination);
    } else if (entry.is_regular_file()) {
      fs::copy_file(entry.path(), destination);
    }
  }
}

// The ".sql" files of a folder, in name order; none when the folder does not exist.
std::vector<fs::path> SqlFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  if (fs::is_directory(folder)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file() && entry.path().extension() == ".sql") files.push_back(entry.path());
    }
  }
  // Directory order is unspecified, so the sort fixes the order in which the seeds run. Names
  // compare as text: "02.sql" precedes "10.sql", but "10.sql" precedes "9.sql".
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  return files;
}

// Runs the seed files (base/ of every installation, then seed/ for the demo) and the extra rows in one
// transaction.
void SeedDatabase(const fs::path& source, const fs::path& data_dir, const std::string& password, bool demo,
                  const std::function<void(Connection&)>& extra_rows) {
  // The base files stay in front of the demo files, as each list is sorted on its own and then
  // appended; demo rows can therefore refer to base rows.
  std::vector<fs::path> seeds = SqlFiles(source / "base");
  if (demo) {
    std::vector<fs::path> demo_seeds = SqlFiles(source / "seed");
    seeds.insert(seeds.end(), demo_seeds.begin(), demo_seeds.end());
  }

  // The user and password in the configuration must agree with those in the connection string, so
  // both are built from the same values.
  Connection db(DatabaseConfig{data_dir, kDatabaseUser, password});
  db.Open(std::string("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=sqlite;User ID=") +
          kDatabaseUser + ";Password=" + password + ";Initial Catalog=" + kDatabaseName);
  Transaction transaction(db);
  for (const fs::path& seed : seeds) {
    for (const std::string& statement : SplitSqlScript(ReadFile(seed))) {
      try {
        db.Execute(statement);
      } catch (const Error& e) {
        // The error is thrown again with the seed's file name and the first 200 characters of the
        // statement, since the number and description alone would not tell which seed failed.
        throw Error(e.number(), seed.filename().string() + ": " + e.description() + " in: " + statement.substr(0, 200),
                    e.source());
      }
    }
  }
  // Runs before the hashing pass and before the commit, so the added rows belong to the same
  // transaction and a readable password among them would be hashed too.
  if (extra_rows) extra_rows(db);

  // Seeds keep passwords readable for their authors; the installation stores only salted hashes.
  QueryResult members = db.Select("select id, m_password from member");
  for (const std::vector<Variant>& row : members.rows) {
    // Null and empty passwords are left as they are, and values that are already hashes are
    // skipped, because hashing a hash would make the login password useless. The administrator row
    // of a production installation arrives hashed.
    if (row[1].IsEmptyOrNull()) continue;
    std::string stored = row[1].ToText();
    if (stored.empty() || IsPasswordHash(stored)) continue;
    db.Execute("update member set m_password=? where id=?", {Variant(HashPassword(stored)), row[0]});
  }
  transaction.Commit();
  db.Close();
}

}  // namespace

// A folder given by the caller is final: if it does not qualify, the call throws instead of
// falling back to the candidates.
fs::path FindDemoSource(const fs::path& program, const fs::path& given) {
  if (!given.empty()) {
    if (!IsDemoSource(given)) {
      throw Error(err::kPathNotFound, "the demo folder " + given.string() + " has no www/ and seed/ folders");
    }
    return fs::absolute(given);
  }
  fs::path folder = ProgramFolder(program);
  // The candidates are tried in order and the first match wins. For a program in /opt/v/build/bin
  // they are /opt/v/demo and /opt/v/build/share/velmora/demo.
  std::vector<fs::path> candidates = {folder / ".." / ".." / "demo", folder / ".." / "share" / "velmora" / "demo"};
#ifdef VELMORA_SOURCE_DIR
  candidates.push_back(fs::path(VELMORA_SOURCE_DIR) / "demo");
#endif
  std::string tried;
  for (const fs::path& candidate : candidates) {
    if (IsDemoSource(candidate)) return fs::weakly_canonical(candidate);
    tried += " " + candidate.lexically_normal().string();
  }
  throw Error(err::kPathNotFound, "no demo folder found (tried" + tried + "); give one with --demo-source");
}

// Returns an empty path when no candidate holds libvelmora.so, so the caller must test for that;
// CheckInstallation reports it as a fatal problem.
fs::path FindLibraryDir(const fs::path& program) {
  fs::path folder = ProgramFolder(program);
  std::vector<fs::path> candidates = {folder, folder / ".." / "lib"};
#ifdef VELMORA_INSTALL_LIBDIR
  // An installed program: the libraries' own folder under the installation's library folder.
  candidates.push_back(folder / ".." / VELMORA_INSTALL_LIBDIR);
#endif
#ifdef VELMORA_BINARY_DIR
  candidates.push_back(fs::path(VELMORA_BINARY_DIR) / "lib");
#endif
  std::error_code ec;
  for (const fs::path& candidate : candidates) {
    if (fs::exists(candidate / "libvelmora.so", ec)) return fs::weakly_canonical(candidate);
  }
  return {};
}

namespace {

enum class InstallKind { kDemo, kProduction };

// What differs between the kinds of installation. extra_rows may be empty; when set, it runs
// inside the seeding transaction.
struct InstallPlan {
  InstallKind kind;
  fs::path config_file;  // empty: <target>/velmora.conf
  std::function<void(Connection&)> extra_rows;
  std::string database_url;  // empty: the embedded database
};

// Sets the value of "Const NAME=..." in conn.asp's text (the line is added when missing).
std::string SetConnConstant(const std::string& text, const std::string& name, const std::string& value) {
  // VBScript writes a quote inside a string as two, so the value a"b becomes "a""b" in the page.
  std::string quoted = "\"";
  for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  quoted += "\"";
  const std::string head = "Const " + name + "=";
  size_t at = text.find(head);
  if (at == std::string::npos) {
    // A missing constant goes in front of the last "%>", which keeps it inside the script block;
    // without such a mark it is appended to the text.
    size_t end = text.rfind("%>");
    if (end == std::string::npos) end = text.size();
    return text.substr(0, end) + head + quoted + "\r\n" + text.substr(end);
  }
  // Everything from the constant's name to the end of its line is replaced, including a remark
  // behind the value. The line break itself stays.
  size_t line_end = text.find_first_of("\r\n", at);
  if (line_end == std::string::npos) line_end = text.size();
  return text.substr(0, at) + head + quoted + text.substr(line_end);
}

// Copies every row of the seeded embedded database into the server database, whose schema is made
// in the same transaction: the server database holds all of it or none. The rows pass as values
// (money as exact amounts, dates as dates), so the seeds are written once, for either database.
void CopyToServer(const fs::path& seeded_file, const internal::ConnectionSettings& settings) {
#ifdef VELMORA_HAVE_POSTGRESQL
  auto from = internal::SqliteBackend::OpenExisting(seeded_file);
  auto to = internal::PostgresBackend::Connect(settings);
  // Looks for a table named member in the current schema before anything is written, so a database
  // already in use is refused untouched.
  internal::StatementResult existing = to->Run(
      "select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace "
      "where n.nspname = current_schema() and c.relname = 'member'",
      {});
  if (!existing.rows.rows.empty() && existing.rows.rows[0][0].ToLong() > 0) {
    throw Error(err::kFileAlreadyExists,
                "the database \"" + settings.database + "\" holds tables of this program already; nothing was changed");
  }
  to->BeginTransaction();
  try {
    // PostgreSQL can roll back table creation, which is why the schema script may run inside the
    // transaction.
    to->RunScript(ServerSchemaSql());
    // In LIKE an underscore matches any character; the escape makes it literal, so only names
    // beginning with "sqlite_", SQLite's own tables, are left out.
    internal::StatementResult tables = from->Run(
        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY name", {});
    for (const auto& table_row : tables.rows.rows) {
      const std::string table = table_row[0].TextOrEmpty();
      internal::StatementResult rows = from->Run("SELECT * FROM " + internal::QuoteIdentifier(table), {});
      // Without rows there is nothing to insert; the table itself already exists from the schema
      // script.
      if (rows.rows.rows.empty()) continue;
      std::string columns, marks;
      for (const std::string& column : rows.rows.columns) {
        if (!columns.empty()) {
          columns += ", ";
          marks += ", ";
        }
        columns += column;
        marks += "?";
      }
      // For the columns id and m_name of member this gives "insert into member (id, m_name) values
      // (?, ?)". The marks follow the column order of the select, so each row can be passed on
      // unchanged.
      const std::string insert = "insert into " + table + " (" + columns + ") values (" + marks + ")";
      for (const auto& row : rows.rows.rows) to->Run(insert, row);
    }
    to->Commit();
  } catch (...) {
    // Undoes the schema and the rows copied so far, then passes the original error on to Install,
    // which cleans up the files.
    to->Rollback();
    throw;
  }
#else
  (void)seeded_file;
  (void)settings;
  throw Error(err::kDatabase, "This program was built without the PostgreSQL client library.");
#endif
}

// Member folders of the mobile site ("waphome/<member>") belong to the demo's members.
bool IsDemoMemberContent(const fs::path& relative) {
  // True for whatever lies below waphome, file or folder: "waphome/anna" is skipped, while
  // "waphome" itself is not, so the folder is still created, empty.
  auto it = relative.begin();
  return it != relative.end() && *it == "waphome" && ++it != relative.end();
}

void Install(const fs::path& source, const fs::path& target_given, const InstallPlan& plan) {
  // Both paths are made absolute and normalised because they are compared as text below:
  // "x/./velmora.conf" and "x/velmora.conf" must count as the same file.
  const fs::path target = fs::absolute(target_given).lexically_normal();
  const fs::path own_config = target / "velmora.conf";
  const fs::path config_file =
      plan.config_file.empty() ? own_config : fs::absolute(plan.config_file).lexically_normal();
  for (const char* part : {"velmora.conf", "www", "data"}) {
    std::error_code ec;
    // An existing www or data folder always refuses the installation. An existing velmora.conf in
    // the target does so only if it is the file to be written; with a configuration elsewhere it
    // is left alone.
    if (fs::exists(target / part, ec) && (target / part != own_config || config_file == own_config)) {
      throw Error(err::kFileAlreadyExists, target.string() + " already holds an installation (" + part +
                                               " exists); nothing was changed");
    }
  }
  if (!IsDemoSource(source)) {
    throw Error(err::kPathNotFound, "the demo folder " + source.string() + " has no www/ and seed/ folders");
  }
  std::error_code ec;
  const bool config_existed = fs::exists(config_file, ec);
  // Read before the first change, so a configuration that cannot be read stops the installation
  // while there is nothing to undo.
  const std::string config_before = config_existed ? ReadFile(config_file) : std::string();

  // Remembered before the folder is created, so the cleanup removes the target only if this call
  // made it.
  const bool created_target = !fs::exists(target, ec);
  try {
    fs::create_directories(target);
    const std::string password = RandomPassword();

    CopyWebRoot(source / "www", target / "www",
                plan.kind == InstallKind::kProduction ? IsDemoMemberContent : nullptr);
    fs::path conn = target / "www" / "conn.asp";
    // The page now holds the database password, hence the private write in place of the copied
    // file.
    if (fs::exists(conn)) WritePrivateFile(conn, ReplaceAll(ReadFile(conn), kPasswordPlaceholder, password));

    CreatePrivateFolder(target / "data");
    const fs::path database_file = target / "data" / (std::string(kDatabaseName) + ".db");
    // The database file must exist with its tables before the seeds open it through a connection.
    CreateDatabase(database_file);
    SeedDatabase(source, target / "data", password, plan.kind == InstallKind::kDemo, plan.extra_rows);
    if (!plan.database_url.empty()) {
      // The seeded embedded database is the source of the server database, then goes; conn.asp
      // names the server (its password is a secret like the embedded one's: the file stays 0600).
      const internal::ConnectionSettings settings = internal::ParseDatabaseUrl(plan.database_url);
      CopyToServer(database_file, settings);
      // SQLite may keep a write-ahead log, shared memory or a journal beside the database file, so
      // these go with it. The error code makes files that do not exist harmless.
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(database_file.string() + suffix, ec);
      // If the demo has no conn.asp, an empty script block is the starting text, and the four
      // constants are added inside it one after another.
      std::string text = fs::exists(conn) ? ReadFile(conn) : std::string("<%\r\n%>\r\n");
      text = SetConnConstant(text, "strSQLServer", settings.server);
      text = SetConnConstant(text, "strSQLDataBase", settings.database);
      text = SetConnConstant(text, "strSQLUser", settings.user);
      text = SetConnConstant(text, "strSQLPassword", settings.password);
      WritePrivateFile(conn, text);
    }

    // Written last: an installation with its configuration is a complete one. A configuration file of
    // its own names the folders relatively; another one (the system's) names them absolutely and keeps
    // its other settings.
    std::string config;
    if (config_file == own_config) {
      config = ReplaceAll(ReadFile(source / "velmora.conf"), kPasswordPlaceholder, password);
    } else {
      // An existing file is the starting text, so keys other than the four set here survive;
      // otherwise the demo's file serves as the template.
      config = config_existed ? config_before : ReadFile(source / "velmora.conf");
      config = SetConfigKey(config, "web_root", (target / "www").string());
      config = SetConfigKey(config, "data_dir", (target / "data").string());
      config = SetConfigKey(config, "db_user", kDatabaseUser);
      config = SetConfigKey(config, "db_password", password);
    }
    WritePrivateFile(config_file, config);
  } catch (...) {
    // The check above proved that www and data did not exist, so these removals can only hit what
    // this call created. The error codes keep a failing cleanup from replacing the original error.
    fs::remove_all(target / "www", ec);
    fs::remove_all(target / "data", ec);
    if (config_file == own_config) fs::remove(own_config, ec);
    // This removes a folder only when it is empty, so other files in the target keep it in place.
    // Parent folders created on the way remain.
    if (created_target) fs::remove(target, ec);
    throw;
  }
}

}  // namespace

void InstallDemo(const fs::path& source, const fs::path& target, const fs::path& config_file,
                 const std::string& database_url) {
  if (!database_url.empty()) internal::ParseDatabaseUrl(database_url);  // a malformed URL changes nothing
  Install(source, target, {InstallKind::kDemo, config_file, nullptr, database_url});
}

void InstallProduction(const fs::path& source, const fs::path& target, const std::string& admin_name,
                       const std::string& admin_password, const fs::path& config_file) {
  // Checked before Install is called, so a missing name or password leaves no files behind.
  if (admin_name.empty() || admin_password.empty()) {
    throw Error(err::kInvalidProcedureCall, "the administrator needs a name and a password");
  }
  // Captures name and password by reference, which holds because Install runs it before returning.
  // The values are bound as parameters, so quotes in a name need no escaping.
  auto administrator = [&](Connection& db) {
    // Level 6 is the system administrator; the term runs ten years from now, as the demo's does.
    db.Execute(
        "insert into member (m_name, m_password, m_level, m_regdate, m_expire, m_lock, m_money, m_webprice, "
        "m_AgentName, shuju, pifu) values (?, ?, 6, getdate(), dateadd(d, 3650, getdate()), 0, 0, 0, 0, 1, 1)",
        {Variant(admin_name), Variant(HashPassword(admin_password))});
  };
  // The empty last member means no server address: a production installation made here uses the
  // embedded database.
  Install(source, target, {InstallKind::kProduction, config_file, administrator, {}});
}

}  // namespace velmora
