#include "backup/installation_backup.h"

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "platform/config_text.h"
#include "platform/conn_settings.h"
#include "platform/database/connection_string.h"
#include "platform/error.h"
#include "platform/random_text.h"
#include "backup/postgres_address.h"
#include "backup/serving_lock.h"
#include "backup/tar_archive.h"

extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMarkerName = "velmora-backup";
constexpr const char* kMarkerFirstLine = "velmora backup 1";
constexpr const char* kConfigName = "velmora.conf";
constexpr const char* kDumpExtension = ".pgdump";
constexpr size_t kMaxConfigBytes = 1 << 20;

struct DatabaseSettings {
  ConnSettings conn;
  bool embedded() const { return internal::IsEmbeddedServer(conn.server); }
};

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Error(err::kFileNotFound, "cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

DatabaseSettings ReadDatabaseSettings(const fs::path& web_root) {
  std::string text = ReadFile(web_root / "conn.asp");
  return {ParseConnSettings(text)};
}

// A private folder of its own under `parent`, removed with everything in it when dropped.
class ScratchFolder {
 public:
  explicit ScratchFolder(const fs::path& parent, std::string_view prefix) {
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw Error(err::kPermissionDenied, "cannot create a working folder in " + parent.string() + ": " +
                                              std::strerror(errno));
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs a program (found on PATH) with extra environment values, its standard output into `output_fd`
// (-1: with its error output); throws kDatabase with what it wrote on its error output when it fails.
// No shell runs: every argument reaches the program as it is.
void RunTool(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra_env,
             int output_fd = -1) {
  std::vector<std::string> env_text;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::string key(entry.substr(0, entry.find('=')));
    if (!extra_env.contains(key)) env_text.emplace_back(entry);
  }
  for (const auto& [key, value] : extra_env) env_text.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw Error(err::kDatabase, "cannot start " + argv[0] + ": no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output_fd >= 0 ? output_fd : pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    throw Error(err::kDatabase, "cannot start " + argv[0] + ": " + std::strerror(spawned));
  }
  std::string output;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output.size() < 16384) output.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    while (!output.empty() && std::isspace(static_cast<unsigned char>(output.back()))) output.pop_back();
    throw Error(err::kDatabase, argv[0] + " failed" + (output.empty() ? std::string() : ": " + output));
  }
}

// The connection options of pg_dump and pg_restore for conn.asp's settings: host and port as their own
// arguments (a name, an address or a socket folder; never split by a shell), the password through the
// environment only, never on a command line that every user of the machine can read.
struct PostgresCommand {
  std::vector<std::string> options;
  std::map<std::string, std::string> env;
};

PostgresCommand PostgresConnection(const DatabaseSettings& settings) {
  const PostgresAddress address = ParsePostgresAddress(settings.conn);
  if (!internal::IsPlainDatabaseName(address.database)) {
    throw Error(err::kDatabase, "conn.asp names no usable database (strSQLDataBase)");
  }
  PostgresCommand command;
  command.options.push_back("--host=" + address.host);
  if (!address.port.empty()) command.options.push_back("--port=" + address.port);
  if (!address.user.empty()) command.options.push_back("--username=" + address.user);
  command.options.push_back("--dbname=" + address.database);
  command.env["PGCONNECT_TIMEOUT"] = "10";
  if (!address.password.empty()) command.env["PGPASSWORD"] = address.password;
  return command;
}

// The database name of the dump in the archive (data/<D>.pgdump).
std::string DumpDatabaseName(const DatabaseSettings& settings) { return ParsePostgresAddress(settings.conn).database; }

// A file without a name in the system's temporary folder: nothing of it is left there however the
// backup ends. Where the file system cannot make one, a named file is made and unlinked at once.
int UnnamedTemporaryFile() {
  const fs::path folder = fs::temp_directory_path();
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string pattern = (folder / "velmora-backup-XXXXXX").string();
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    throw Error(err::kPermissionDenied, "cannot create a working file in " + folder.string() + ": " + std::strerror(errno));
  }
  ::unlink(pattern.c_str());
  return fd;
}

class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A consistent copy of a live SQLite database: the online backup reads every page within one read
// transaction, so writers that go on meanwhile (write-ahead log) are neither blocked nor mixed in.
void SnapshotSqlite(const fs::path& source, const fs::path& target) {
  sqlite3* from = nullptr;
  sqlite3* to = nullptr;
  auto fail = [&](const std::string& what, sqlite3* db) {
    std::string message = what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(from);
    sqlite3_close(to);
    throw Error(err::kDatabase, "snapshot of " + source.string() + " failed: " + message);
  };
  if (sqlite3_open_v2(source.c_str(), &from, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail("open", from);
  sqlite3_busy_timeout(from, 10000);
  if (sqlite3_open_v2(target.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    fail("create", to);
  }
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (backup == nullptr) fail("start", to);
  int result = SQLITE_OK;
  for (int tries = 0; tries < 200; ++tries) {
    result = sqlite3_backup_step(backup, -1);
    if (result != SQLITE_BUSY && result != SQLITE_LOCKED) break;
    sqlite3_sleep(50);
  }
  sqlite3_backup_finish(backup);
  if (result != SQLITE_DONE) fail("copy", to);
  if (sqlite3_close(to) != SQLITE_OK) {
    to = nullptr;
    fail("close", nullptr);
  }
  to = nullptr;
  sqlite3_close(from);
  ::chmod(target.c_str(), 0600);
}

std::time_t ModifiedTime(const struct stat& info) { return info.st_mtim.tv_sec; }

bool IsSqliteSideFile(const std::string& name) {
  return name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
}

// Adds the folder's contents under `prefix`; `visit_file` decides how each regular file goes in.
void AddTree(TarWriter& out, const fs::path& folder, const std::string& prefix, const fs::path& skip,
             const std::function<void(const fs::path&, const std::string&, const struct stat&)>& visit_file) {
  std::vector<fs::directory_entry> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) entries.push_back(entry);
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  for (const fs::directory_entry& entry : entries) {
    const fs::path& path = entry.path();
    if (!skip.empty() && path == skip) continue;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;  // gone meanwhile
    const std::string name = prefix + "/" + path.filename().string();
    if (S_ISDIR(info.st_mode)) {
      out.AddFolder(name, info.st_mode & 0777, ModifiedTime(info));
      AddTree(out, path, name, skip, visit_file);
    } else if (S_ISREG(info.st_mode)) {
      visit_file(path, name, info);
    }
    // Symbolic links and special files are no part of an installation's contents.
  }
}

std::string TimeText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

void WritePrivate(const fs::path& file, const std::string& bytes) {
  fs::path temporary = file;
  temporary += ".tmp-" + RandomHex(6);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw Error(err::kPermissionDenied, "cannot write " + file.string() + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::fchmod(fd, 0600);
  bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw Error(err::kPermissionDenied, "cannot write " + file.string() + ": " + std::strerror(errno));
  }
}

// Makes a folder and everything in it private: folders 0700, files 0600.
void MakePrivate(const fs::path& folder) {
  ::chmod(folder.c_str(), 0700);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_symlink()) continue;
    ::chmod(entry.path().c_str(), entry.is_directory() ? 0700 : 0600);
  }
}

bool HoldsSomething(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return false;
  if (!fs::is_directory(path, ec)) return true;
  return fs::directory_iterator(path, ec) != fs::directory_iterator();
}

// Reads the whole archive once, writing nothing: it must start with the marker of this program's
// backups, and no name may come twice (the reader has dropped a folder's trailing "/" and refused
// "." and ".." parts, so equal names are the same path). Returns the marker's text.
std::string CheckArchive(const fs::path& archive) {
  TarReader in(archive);
  std::optional<TarEntry> first = in.Next();
  if (!first || first->name != kMarkerName || first->kind != TarEntry::Kind::kFile) {
    throw Error(err::kInvalidProcedureCall, archive.string() + " is no installation backup");
  }
  std::string marker = in.ReadText(4096);
  if (!marker.starts_with(std::string(kMarkerFirstLine) + "\n")) {
    throw Error(err::kInvalidProcedureCall, archive.string() + " is a backup of another format");
  }
  std::set<std::string> names = {first->name};
  while (std::optional<TarEntry> entry = in.Next()) {
    if (!names.insert(entry->name).second) {
      throw Error(err::kInvalidProcedureCall, archive.string() + " holds \"" + entry->name +
                                                  "\" more than once; it is no backup of this program. "
                                                  "Nothing was changed");
    }
  }
  return marker;
}

}  // namespace

std::string BackupDatabaseKind(const fs::path& web_root) {
  return ReadDatabaseSettings(web_root).embedded() ? "sqlite" : "postgresql";
}

void WriteBackup(const Installation& installation, int fd) {
  TarWriter out(fd);
  const fs::path web_root = fs::absolute(installation.web_root).lexically_normal();
  const fs::path data_dir = fs::absolute(installation.data_dir).lexically_normal();
  const DatabaseSettings settings = ReadDatabaseSettings(web_root);
  const std::time_t now = std::time(nullptr);

  out.AddText(kMarkerName,
              std::string(kMarkerFirstLine) + "\ndatabase = " + (settings.embedded() ? "sqlite" : "postgresql") +
                  "\ncreated = " + TimeText(now) + "\n",
              0600, now);
  if (!installation.config_file.empty()) {
    out.AddText(kConfigName, ReadFile(installation.config_file), 0600, now);
  }

  struct stat info {};
  out.AddFolder("www", ::stat(web_root.c_str(), &info) == 0 ? info.st_mode & 0777 : 0755, now);
  // A data folder inside the web root goes in once, as the data folder.
  AddTree(out, web_root, "www", data_dir, [&](const fs::path& path, const std::string& name, const struct stat& st) {
    out.AddFile(name, path, st.st_mode & 0777, ModifiedTime(st));
  });

  out.AddFolder("data", 0700, now);
  AddTree(out, data_dir, "data", {}, [&](const fs::path& path, const std::string& name, const struct stat& st) {
    const std::string file_name = path.filename().string();
    if (IsSqliteSideFile(file_name) || file_name == kServingLockName) return;
    if (path.extension() == ".db") {
      // The snapshot has a name only while SQLite writes it; it is streamed from its open file.
      std::optional<OpenFile> snapshot;
      {
        ScratchFolder scratch(fs::temp_directory_path(), "velmora-backup-");
        const fs::path file = scratch.path() / "snapshot.db";
        SnapshotSqlite(path, file);
        snapshot.emplace(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
      }
      if (snapshot->get() < 0) throw Error(err::kDatabase, "the snapshot of " + path.string() + " cannot be read");
      out.AddOpenFile(name, snapshot->get(), 0600, now);
      return;
    }
    out.AddFile(name, path, st.st_mode & 0777, ModifiedTime(st));
  });

  if (!settings.embedded()) {
    PostgresCommand connection = PostgresConnection(settings);
    OpenFile dump(UnnamedTemporaryFile());
    std::vector<std::string> argv = {"pg_dump", "--format=custom", "--no-password"};
    argv.insert(argv.end(), connection.options.begin(), connection.options.end());
    RunTool(argv, connection.env, dump.get());
    out.AddOpenFile("data/" + DumpDatabaseName(settings) + kDumpExtension, dump.get(), 0600, now);
  }
  out.Finish();
}

void WriteBackupFile(const Installation& installation, const fs::path& archive, bool replace) {
  std::error_code ec;
  // Everything below the web root is served to visitors, and the archive holds every password; the
  // data folder would hold the archive's own beginning. Links are followed before the comparison.
  const fs::path resolved = fs::weakly_canonical(fs::absolute(archive), ec);
  for (const auto& [folder, what] : {std::pair{installation.web_root, "the web root"},
                                     std::pair{installation.data_dir, "the data folder"}}) {
    std::error_code folder_ec;
    const fs::path root = fs::weakly_canonical(fs::absolute(folder), folder_ec);
    if (ec || folder_ec || folder.empty()) continue;
    auto [root_end, at] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    if (root_end == root.end()) {
      throw Error(err::kPermissionDenied, archive.string() + " lies inside " + what + " (" + root.string() +
                                              "), where the archive with every password would be exposed; "
                                              "write it elsewhere. Nothing was written");
    }
  }
  if (!replace && fs::exists(fs::symlink_status(archive, ec))) {
    throw Error(err::kFileAlreadyExists, archive.string() + " already exists; nothing was written");
  }
  fs::path parent = fs::absolute(archive).parent_path();
  fs::path partial = parent / ("." + archive.filename().string() + "." + RandomHex(6) + ".partial");
  try {
    WriteBackup(installation, CreatePrivateArchive(partial));
    if (::rename(partial.c_str(), archive.c_str()) != 0) {
      throw Error(err::kPermissionDenied, "cannot write " + archive.string() + ": " + std::strerror(errno));
    }
  } catch (...) {
    fs::remove(partial, ec);
    throw;
  }
}

void RestoreBackup(const fs::path& archive, const fs::path& target_given, const fs::path& config_given, bool force) {
  const fs::path target = fs::absolute(target_given).lexically_normal();
  const fs::path own_config = target / kConfigName;
  const fs::path config_file = config_given.empty() ? own_config : fs::absolute(config_given).lexically_normal();
  if (!force) {
    for (const fs::path& part : {target / "www", target / "data", config_file}) {
      if (HoldsSomething(part)) {
        throw Error(err::kFileAlreadyExists, target.string() + " already holds an installation (" + part.string() +
                                                 " exists); give --force to replace it. Nothing was changed");
      }
    }
  }
  // A server that serves the installation would go on writing the files this replaces, and what it
  // wrote afterwards would be in no database: the restore holds the folders' serving locks until the
  // new folders are in place.
  std::vector<ServingLock> locks;
  std::vector<fs::path> data_folders = {target / "data"};
  std::error_code exists_ec;
  if (fs::is_regular_file(config_file, exists_ec)) {
    try {
      data_folders.push_back(Installation::Load(config_file).data_dir);
    } catch (const Error&) {
      // A configuration that cannot be read names no folder a server could serve.
    }
  }
  for (fs::path& folder : data_folders) folder = fs::weakly_canonical(fs::absolute(folder));
  std::sort(data_folders.begin(), data_folders.end());
  data_folders.erase(std::unique(data_folders.begin(), data_folders.end()), data_folders.end());
  for (const fs::path& folder : data_folders) {
    std::optional<ServingLock> lock = ServingLock::TryForRestore(folder);
    if (!lock) {
      throw Error(err::kPermissionDenied, "a server is running on the installation in " + folder.string() +
                                              "; stop it before restoring. Nothing was changed");
    }
    locks.push_back(std::move(*lock));
  }

  // The whole archive is checked before anything is written: a backup of this program, no name twice.
  const std::string marker = CheckArchive(archive);
  const bool postgres = marker.find("database = postgresql") != std::string::npos;

  fs::create_directories(target);
  ScratchFolder staging(target, ".restore-");

  TarReader in(archive);
  in.Next();  // the marker, checked above

  std::optional<std::string> config_text;
  std::vector<std::pair<fs::path, uint32_t>> folder_modes;
  while (std::optional<TarEntry> entry = in.Next()) {
    if (entry->name == kConfigName && entry->kind == TarEntry::Kind::kFile) {
      config_text = in.ReadText(kMaxConfigBytes);
      continue;
    }
    const bool in_www = entry->name == "www" || entry->name.starts_with("www/");
    const bool in_data = entry->name == "data" || entry->name.starts_with("data/");
    if (!in_www && !in_data) {
      throw Error(err::kInvalidProcedureCall, archive.string() + " holds \"" + entry->name + "\", no part of a backup");
    }
    const fs::path path = staging.path() / entry->name;
    fs::create_directories(path.parent_path());
    if (entry->kind == TarEntry::Kind::kFolder) {
      std::error_code ec;
      fs::create_directory(path, ec);
      if (ec) throw Error(err::kPermissionDenied, "cannot create " + path.string() + ": " + ec.message());
      folder_modes.emplace_back(path, entry->mode);
      continue;
    }
    in.CopyTo(path, entry->mode);
    timespec times[2] = {{entry->mtime, 0}, {entry->mtime, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  if (!fs::is_directory(staging.path() / "www") || !fs::is_directory(staging.path() / "data")) {
    throw Error(err::kInvalidProcedureCall, archive.string() + " lacks the web root or the data folder");
  }
  // Deepest folders first, so that a folder without write permission gets it only after its contents.
  std::sort(folder_modes.begin(), folder_modes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [folder, mode] : folder_modes) ::chmod(folder.c_str(), (mode & 0777) | 0700);
  MakePrivate(staging.path() / "data");
  if (fs::exists(staging.path() / "www" / "conn.asp")) ::chmod((staging.path() / "www" / "conn.asp").c_str(), 0600);

  if (postgres) {
    const DatabaseSettings settings = ReadDatabaseSettings(staging.path() / "www");
    const std::string database = DumpDatabaseName(settings);
    fs::path dump = staging.path() / "data" / (database + kDumpExtension);
    if (!internal::IsPlainDatabaseName(database) || !fs::exists(dump)) {
      throw Error(err::kInvalidProcedureCall, archive.string() + " holds no dump of the database conn.asp names");
    }
    PostgresCommand connection = PostgresConnection(settings);
    std::vector<std::string> argv = {"pg_restore", "--clean", "--if-exists", "--no-owner", "--no-privileges",
                                     "--single-transaction", "--exit-on-error", "--no-password"};
    argv.insert(argv.end(), connection.options.begin(), connection.options.end());
    argv.push_back(dump.string());
    RunTool(argv, connection.env);
    fs::remove(dump);
  }

  // Everything is read: the folders change places with what was there.
  for (const char* part : {"www", "data"}) {
    if (fs::exists(fs::symlink_status(target / part))) fs::rename(target / part, staging.path() / (std::string("old-") + part));
    fs::rename(staging.path() / part, target / part);
  }
  if (config_text) {
    std::string text = *config_text;
    if (config_file == own_config) {
      text = SetConfigKey(text, "web_root", "www");
      text = SetConfigKey(text, "data_dir", "data");
    } else {
      text = SetConfigKey(text, "web_root", (target / "www").string());
      text = SetConfigKey(text, "data_dir", (target / "data").string());
    }
    WritePrivate(config_file, text);
  }
}

}  // namespace velmora
