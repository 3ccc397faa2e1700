// Backups of a demo installation: the command line's --backup of a running installation while
// pages write, --restore into a new folder that then serves, the refusal to overwrite an
// installation without --force, the administrator's download from the backup page (and the
// refusal for everyone else), and the PostgreSQL path's use of pg_dump and pg_restore.
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "backup/installation_backup.h"
#include "backup/tar_archive.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kProgram = fs::path(VELMORA_BINARY_DIR) / "server" / "velmora-server";

// Runs velmora-server with the arguments; returns its exit status and fills `output`.
int RunProgram(const std::string& args, std::string* output) {
  const fs::path out = MakeTempDir("velmora-backup-out") / "out.txt";
  int rc = std::system((kProgram.string() + " " + args + " > '" + out.string() + "' 2>&1").c_str());
  *output = ReadAll(out);
  fs::remove_all(out.parent_path());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

uint32_t ModeOf(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// Every regular file below `root`, by relative name: its bytes and mode.
std::map<std::string, std::pair<std::string, uint32_t>> FilesBelow(const fs::path& root) {
  std::map<std::string, std::pair<std::string, uint32_t>> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), root).string()] = {ReadAll(entry.path()), ModeOf(entry.path())};
  }
  return files;
}

std::unique_ptr<Connection> OpenDbOf(const fs::path& installation_dir) {
  Installation inst = Installation::Load(installation_dir / "velmora.conf");
  auto db = std::make_unique<Connection>(DatabaseConfig{inst.data_dir, inst.db_user, inst.db_password});
  db->Open("driver={SQL Server};server=sqlite;uid=" + inst.db_user + ";pwd=" + inst.db_password +
           ";database=velmora");
  return db;
}

// Every row of every table, as text, by table name.
std::map<std::string, std::vector<std::string>> AllRows(Connection& db) {
  std::map<std::string, std::vector<std::string>> tables;
  QueryResult names = db.Select("select name from sqlite_master where type='table' order by name");
  for (const auto& row : names.rows) {
    const std::string table = row[0].ToText();
    std::vector<std::string>& rows = tables[table];
    for (const auto& values : db.Select("select * from \"" + table + "\" order by rowid").rows) {
      std::string line;
      for (const Variant& v : values) line += v.TextOrEmpty() + "|";
      rows.push_back(line);
    }
  }
  return tables;
}

std::string CookieOf(const httplib::Result& res) { return SessionCookieOf(res); }

std::vector<std::string> EntryNames(const fs::path& archive) {
  std::vector<std::string> names;
  TarReader in(archive);
  while (std::optional<TarEntry> entry = in.Next()) names.push_back(entry->name);
  return names;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class Backup : public DemoServer {
 protected:
  std::string LoginAs(const std::string& name, const std::string& password) {
    auto login = Client().Post("/Login.asp", "username=" + name + "&password=" + password,
                               "application/x-www-form-urlencoded");
    return login ? CookieOf(login) : "";
  }
  int64_t Counter() { return OpenDb()->Scalar("select counter from wap_setting where userid=3").ToLong(); }
};

TEST_F(Backup, ARunningInstallationIsBackedUpWhilePagesWriteAndRestoredIntoANewFolderThatServes) {
  const fs::path work = MakeTempDir("velmora-backup-test");
  const fs::path archive = work / "backup.tar.gz";
  const int64_t counter_before = Counter();

  // Visitors of the mobile home page raise its counter in the database while the backup runs.
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::vector<std::thread> visitors;
  for (int i = 0; i < 3; ++i) {
    visitors.emplace_back([&] {
      httplib::Client client = Client();
      while (!stop) {
        auto res = client.Get("/wap/index.asp?userid=3&username=anna");
        if (res && res->status == 200) ++answered;
      }
    });
  }
  while (answered < 20) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::string output;
  const int rc = RunProgram("--backup '" + root().string() + "' '" + archive.string() + "'", &output);
  const int64_t counter_at_backup_end = Counter();
  stop = true;
  for (std::thread& t : visitors) t.join();
  ASSERT_EQ(rc, 0) << output;
  EXPECT_EQ(ModeOf(archive), 0600u);

  const fs::path restored = work / "restored";
  ASSERT_EQ(RunProgram("--restore '" + restored.string() + "' '" + archive.string() + "'", &output), 0) << output;

  // The web root is the same, file by file, modes included; the private files stayed private.
  EXPECT_EQ(FilesBelow(restored / "www"), FilesBelow(www()));
  EXPECT_EQ(ModeOf(restored / "velmora.conf"), 0600u);
  EXPECT_EQ(ModeOf(restored / "data"), 0700u);
  EXPECT_EQ(ModeOf(restored / "data" / "velmora.db"), 0600u);
  EXPECT_EQ(ModeOf(restored / "www" / "conn.asp"), 0600u);
  Installation inst = Installation::Load(restored / "velmora.conf");
  EXPECT_EQ(inst.web_root, restored / "www");
  EXPECT_EQ(inst.data_dir, restored / "data");

  // Every row is the same, but for the counter the visitors kept raising: the snapshot holds one
  // value it had while the backup ran.
  auto live = AllRows(*OpenDb());
  auto copy = AllRows(*OpenDbOf(restored));
  const int64_t restored_counter =
      OpenDbOf(restored)->Scalar("select counter from wap_setting where userid=3").ToLong();
  EXPECT_GT(restored_counter, counter_before);
  EXPECT_LE(restored_counter, counter_at_backup_end);
  live.erase("wap_setting");
  copy.erase("wap_setting");
  live.erase("online");  // the login registry of the sessions above
  copy.erase("online");
  EXPECT_EQ(copy, live);

  // The restored installation serves: a login and the mobile home page.
  Installation served = Installation::Load(restored / "velmora.conf");
  served.library_dir = fs::path(VELMORA_BINARY_DIR) / "lib";
  RequestLog log(work / "restored.log");
  HttpServer server(served, log, {.threads = 4, .page_program = PageProgram()});
  int port = server.Bind({"127.0.0.1", 0});
  server.ServeInBackground();
  httplib::Client client("127.0.0.1", port);
  auto login = client.Post("/Login.asp", "username=anna&password=anna123", "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  EXPECT_FALSE(CookieOf(login).empty()) << login->body;
  auto home = client.Get("/wap/index.asp?userid=3&username=anna");
  ASSERT_TRUE(home);
  EXPECT_EQ(home->status, 200);
  server.Stop();
  fs::remove_all(work);
}

TEST_F(Backup, RestoreReplacesAnInstallationOnlyWithForceAndBringsADamagedDatabaseBack) {
  const fs::path work = MakeTempDir("velmora-backup-test");
  const fs::path archive = work / "backup.tar.gz";
  std::string output;
  ASSERT_EQ(RunProgram("--backup '" + root().string() + "' '" + archive.string() + "'", &output), 0) << output;
  // A second backup to the same file is refused unless forced.
  EXPECT_NE(RunProgram("--backup '" + root().string() + "' '" + archive.string() + "'", &output), 0);
  EXPECT_NE(output.find("already exists"), std::string::npos) << output;

  const fs::path target = work / "inst";
  fs::copy(root(), target, fs::copy_options::recursive);
  OpenDbOf(target)->Execute("delete from member where m_name='carl'");
  WriteAll(target / "www" / "Home" / "stray.txt", "added after the backup");

  EXPECT_NE(RunProgram("--restore '" + target.string() + "' '" + archive.string() + "'", &output), 0);
  EXPECT_NE(output.find("--force"), std::string::npos) << output;
  EXPECT_EQ(OpenDbOf(target)->Scalar("select count(*) from member where m_name='carl'").ToLong(), 0);

  ASSERT_EQ(RunProgram("--restore '" + target.string() + "' '" + archive.string() + "' --force", &output), 0)
      << output;
  EXPECT_EQ(OpenDbOf(target)->Scalar("select count(*) from member where m_name='carl'").ToLong(), 1);
  EXPECT_FALSE(fs::exists(target / "www" / "Home" / "stray.txt"));
  // Nothing of the work is left beside the installation.
  for (const fs::directory_entry& entry : fs::directory_iterator(target)) {
    EXPECT_TRUE(entry.path().filename() == "www" || entry.path().filename() == "data" ||
                entry.path().filename() == "velmora.conf")
        << entry.path();
  }
  fs::remove_all(work);
}

TEST_F(Backup, ArchivesThatAreNoBackupRestoreNothing) {
  const fs::path work = MakeTempDir("velmora-backup-test");
  WriteAll(work / "src" / "www" / "x.txt", "x");
  ASSERT_EQ(std::system(("tar -czf '" + (work / "plain.tar.gz").string() + "' -C '" + (work / "src").string() +
                         "' www")
                            .c_str()),
            0);
  WriteAll(work / "junk.tar.gz", "this is no archive");
  for (const char* name : {"plain.tar.gz", "junk.tar.gz"}) {
    SCOPED_TRACE(name);
    try {
      RestoreBackup(work / name, work / "target", {}, false);
      ADD_FAILURE() << "restored";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kInvalidProcedureCall) << e.description();
    }
    EXPECT_FALSE(fs::exists(work / "target" / "www"));
    EXPECT_FALSE(fs::exists(work / "target" / "velmora.conf"));
  }
  fs::remove_all(work);
}

// The backup page: the administrator downloads the archive with the form's POST; a member, an agent,
// a visitor without login and a POST without the token get nothing.
// The temporary files of downloads in the system's temporary folder.
std::set<std::string> DownloadFiles() {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::temp_directory_path())) {
    if (entry.path().filename().string().starts_with("velmora-download-")) names.insert(entry.path().string());
  }
  return names;
}

TEST_F(Backup, ThePageGivesTheArchiveToTheAdministratorOnly) {
  const fs::path work = MakeTempDir("velmora-backup-test");
  const std::set<std::string> downloads_before = DownloadFiles();
  struct Case {
    const char* who;
    const char* password;
    bool with_token;
    bool gets_archive;
  } cases[] = {
      {"admin", "admin123", true, true},
      {"admin", "admin123", false, false},
      {"agent1", "agent123", true, false},
      {"anna", "anna123", true, false},
      {"", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.who) + (c.with_token ? " with the token" : " without the token"));
    std::string cookie = *c.who ? LoginAs(c.who, c.password) : "";
    httplib::Headers headers;
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    auto form = Client().Get("/Admin_backupdata.asp", headers);
    ASSERT_TRUE(form);
    // A visitor is sent to the login, which returns to this page.
    EXPECT_EQ(form->status, cookie.empty() ? 302 : 200);
    if (cookie.empty()) EXPECT_EQ(form->get_header_value("Location").rfind("Login.asp?return=", 0), 0u);
    const std::string token = TokenIn(form->body);
    std::string body = "go=1";
    if (c.with_token) body += "&csrf_token=" + token;
    auto res = Client().Post("/Admin_backupdata.asp", headers, body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    if (!c.gets_archive) {
      EXPECT_NE(res->get_header_value("Content-Type"), "application/gzip");
      EXPECT_EQ(res->body.find(std::string("\x1f\x8b", 2)), std::string::npos);
      continue;
    }
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/gzip");
    EXPECT_NE(res->get_header_value("Content-Disposition").find("attachment; filename=\"velmora-backup-"),
              std::string::npos);
    WriteAll(work / "download.tar.gz", res->body);
    std::vector<std::string> names = EntryNames(work / "download.tar.gz");
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "velmora-backup");
    EXPECT_TRUE(Holds(names, "velmora.conf"));
    EXPECT_TRUE(Holds(names, "data/velmora.db"));
    EXPECT_TRUE(Holds(names, "www/conn.asp"));
    EXPECT_FALSE(Holds(names, "data/velmora.db-wal"));
  }
  // The download leaves no temporary file behind.
  EXPECT_EQ(DownloadFiles(), downloads_before);
  fs::remove_all(work);
}

// A PostgreSQL installation: stand-ins for pg_dump and pg_restore on PATH record how they were run.
// The password reaches them through the environment, never on the command line; a failing pg_dump
// leaves no archive.
class PostgresBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = MakeTempDir("velmora-pg-backup");
    fs::create_directories(work_ / "bin");
    for (const char* tool : {"pg_dump", "pg_restore"}) {
      const fs::path script = work_ / "bin" / tool;
      WriteAll(script, std::string("#!/bin/sh\n") + "echo \"$0 $*\" >> '" + (work_ / "calls.txt").string() +
                           "'\n"
                           "env | grep '^PG' | sort >> '" + (work_ / "calls.txt").string() + "'\n"
                           "[ -n \"$FAIL_TOOL\" ] && { echo 'connection refused' >&2; exit 1; }\n"
                           "for a in \"$@\"; do case \"$a\" in --file=*) echo dumped > \"${a#--file=}\";; esac; done\n"
                           "exit 0\n");
      fs::permissions(script, fs::perms::owner_all);
    }
    old_path_ = std::getenv("PATH");
    setenv("PATH", ((work_ / "bin").string() + ":" + old_path_).c_str(), 1);
    WriteAll(work_ / "inst" / "www" / "conn.asp",
             "<%\nConst strSQLServer=\"db.example:5433\"\nConst strSQLDataBase=\"velmora\"\n"
             "Const strSQLUser=\"velmora\"\nConst strSQLPassword=\"s3cret-pw\"\n%>\n");
    WriteAll(work_ / "inst" / "www" / "index.asp", "hello");
    fs::create_directories(work_ / "inst" / "data");
    WriteAll(work_ / "inst" / "velmora.conf", "web_root = www\ndata_dir = data\n");
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("FAIL_TOOL");
    fs::remove_all(work_);
  }
  fs::path work_;
  std::string old_path_;
};

TEST_F(PostgresBackup, DumpAndRestoreGetTheConnectionThroughTheEnvironment) {
  Installation inst = Installation::Load(work_ / "inst" / "velmora.conf");
  EXPECT_EQ(BackupDatabaseKind(inst.web_root), "postgresql");
  WriteBackupFile(inst, work_ / "b.tar.gz", false);
  std::vector<std::string> names = EntryNames(work_ / "b.tar.gz");
  EXPECT_TRUE(Holds(names, "data/velmora.pgdump"));
  std::string calls = ReadAll(work_ / "calls.txt");
  EXPECT_NE(calls.find("pg_dump --format=custom"), std::string::npos) << calls;
  EXPECT_NE(calls.find("PGHOST=db.example\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("PGPORT=5433\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("PGUSER=velmora\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("PGDATABASE=velmora\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("PGPASSWORD=s3cret-pw\n"), std::string::npos) << calls;

  fs::remove(work_ / "calls.txt");
  RestoreBackup(work_ / "b.tar.gz", work_ / "restored", {}, false);
  calls = ReadAll(work_ / "calls.txt");
  EXPECT_NE(calls.find("pg_restore --clean"), std::string::npos) << calls;
  EXPECT_NE(calls.find("--dbname=velmora"), std::string::npos) << calls;
  EXPECT_NE(calls.find("PGPASSWORD=s3cret-pw\n"), std::string::npos) << calls;
  // The command lines (the lines naming the tools) never carry the password.
  std::istringstream lines(calls);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("pg_") != std::string::npos && line.find("PGPASSWORD") == std::string::npos) {
      EXPECT_EQ(line.find("s3cret-pw"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(ReadAll(work_ / "restored" / "www" / "index.asp"), "hello");
  EXPECT_FALSE(fs::exists(work_ / "restored" / "data" / "velmora.pgdump"));
}

TEST_F(PostgresBackup, AFailingDumpLeavesNoArchiveAndSaysWhy) {
  setenv("FAIL_TOOL", "1", 1);
  Installation inst = Installation::Load(work_ / "inst" / "velmora.conf");
  try {
    WriteBackupFile(inst, work_ / "b.tar.gz", false);
    FAIL() << "the backup succeeded";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kDatabase);
    EXPECT_NE(e.description().find("connection refused"), std::string::npos) << e.description();
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(work_)) {
    EXPECT_EQ(entry.path().filename().string().find("b.tar.gz"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace velmora::testing
