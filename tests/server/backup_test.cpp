// Backups of a demo installation: the command line's --backup of a running installation while
// pages write, --restore into a new folder that then serves, the refusal to overwrite an
// installation without --force or while a server serves it, the refusal of an archive inside the
// web root and of an archive holding a name twice, the administrator's download from the backup page
// (and the refusal for everyone else), streamed past the page time limit without a temporary file,
// and the PostgreSQL path's use of pg_dump and pg_restore, on a real server on a port of its own.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "backup/installation_backup.h"
#include "backup/tar_archive.h"
#include "tests/server/demo_server.h"
#include "tests/support/postgres_server.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// The tests start the program from the build tree, so it must be built before they run.
const fs::path kProgram = fs::path(VELMORA_BINARY_DIR) / "server" / "velmora-server";

// Runs velmora-server with the arguments; returns its exit status and fills `output`.
int RunProgram(const std::string& args, std::string* output) {
  // Each run gets a folder of its own for the output, so runs cannot read each other's text; the
  // folder goes again once the file is read.
  const fs::path out = MakeTempDir("velmora-backup-out") / "out.txt";
  // The command goes through the shell, so callers must quote the paths in `args` themselves.
  // Standard error joins standard output, which lets the tests look for error messages in
  // `output`.
  int rc = std::system((kProgram.string() + " " + args + " > '" + out.string() + "' 2>&1").c_str());
  *output = ReadAll(out);
  fs::remove_all(out.parent_path());
  // std::system returns a wait status, not the exit code: an exit with 1 is unpacked to 1, and a
  // program ended by a signal gives -1.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The permission bits alone, without the file type. A path that cannot be read gives 0, which
// equals none of the modes the tests expect, so a missing file fails the check.
uint32_t ModeOf(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// Every regular file below `root`, by relative name: its bytes and mode.
std::map<std::string, std::pair<std::string, uint32_t>> FilesBelow(const fs::path& root) {
  // Comparing two of these maps finds missing, extra and changed files as well as differing modes
  // in one step.
  std::map<std::string, std::pair<std::string, uint32_t>> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    // Folders are skipped, so an empty folder makes no difference to the result.
    if (!entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), root).string()] = {ReadAll(entry.path()), ModeOf(entry.path())};
  }
  return files;
}

// Opens the embedded database of any installation folder with the user and password from that
// folder's own velmora.conf. The connection is separate from the fixture's, so it also works for
// copies that no server runs on.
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
  // The table list comes from SQLite's own catalogue, so this works for the embedded database
  // only, and new tables are compared without a change here.
  QueryResult names = db.Select("select name from sqlite_master where type='table' order by name");
  for (const auto& row : names.rows) {
    const std::string table = row[0].ToText();
    std::vector<std::string>& rows = tables[table];
    // Without a fixed order, equal tables could list their rows differently and compare as
    // unequal.
    for (const auto& values : db.Select("select * from \"" + table + "\" order by rowid").rows) {
      std::string line;
      // TextOrEmpty is used because ToText throws on Null; a Null and an empty text therefore look
      // the same in the line.
      for (const Variant& v : values) line += v.TextOrEmpty() + "|";
      rows.push_back(line);
    }
  }
  return tables;
}

std::string CookieOf(const httplib::Result& res) { return SessionCookieOf(res); }

// Names are kept in archive order, since a test relies on which entry comes first.
std::vector<std::string> EntryNames(const fs::path& archive) {
  std::vector<std::string> names;
  TarReader in(archive);
  while (std::optional<TarEntry> entry = in.Next()) names.push_back(entry->name);
  return names;
}

// Compares whole names, so data/velmora.db is not found in data/velmora.db-wal.
bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Adds a login and a look at the page counter to the demo server, for tests that need a live
// installation.
class Backup : public DemoServer {
 protected:
  // Gives the session cookie to send with later requests, or an empty string when the server did
  // not answer. Name and password go into the form unescaped, so they must hold no characters
  // special to form encoding.
  std::string LoginAs(const std::string& name, const std::string& password) {
    auto login = Client().Post("/Login.asp", "username=" + name + "&password=" + password,
                               "application/x-www-form-urlencoded");
    return login ? CookieOf(login) : "";
  }
  // Reads the row of user 3, the same user the visitors' page address names, through a new
  // connection on each call.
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
  // The server writes the visits in batches: the first has reached the database.
  for (int i = 0; i < 400 && Counter() == counter_before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
  // The copy is a complete installation, so the restore meets a folder it must not replace
  // unasked.
  fs::copy(root(), target, fs::copy_options::recursive);
  // One change in the database and one in the web root, both later than the backup: a full restore
  // has to undo the two of them.
  OpenDbOf(target)->Execute("delete from member where m_name='carl'");
  WriteAll(target / "www" / "Home" / "stray.txt", "added after the backup");

  EXPECT_NE(RunProgram("--restore '" + target.string() + "' '" + archive.string() + "'", &output), 0);
  EXPECT_NE(output.find("--force"), std::string::npos) << output;
  // The member is still missing, which shows that the refused restore did not touch the database.
  EXPECT_EQ(OpenDbOf(target)->Scalar("select count(*) from member where m_name='carl'").ToLong(), 0);

  ASSERT_EQ(RunProgram("--restore '" + target.string() + "' '" + archive.string() + "' --force", &output), 0)
      << output;
  EXPECT_EQ(OpenDbOf(target)->Scalar("select count(*) from member where m_name='carl'").ToLong(), 1);
  // The web root is replaced, not merged, so a file that the archive lacks is gone afterwards.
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
  // A readable archive with a www folder but without the velmora-backup entry that a real backup
  // starts with; the second file cannot even be unpacked.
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
    // The refusal must come before anything is put in place: plain.tar.gz does hold a www folder,
    // and it must not turn up in the target.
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
    if (cookie.empty()) {
      EXPECT_EQ(form->get_header_value("Location").rfind("Login.asp?return=", 0), 0u);
    }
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

TEST_F(Backup, RestoreRefusesWhileAServerServesTheInstallation) {
  const fs::path work = MakeTempDir("velmora-backup-test");
  const fs::path archive = work / "backup.tar.gz";
  std::string output;
  ASSERT_EQ(RunProgram("--backup '" + root().string() + "' '" + archive.string() + "'", &output), 0) << output;
  OpenDb()->Execute("delete from member where m_name='carl'");

  // The server of this fixture serves root(): the restore says so and changes nothing.
  EXPECT_NE(RunProgram("--restore '" + root().string() + "' '" + archive.string() + "' --force", &output), 0);
  EXPECT_NE(output.find("a server is running"), std::string::npos) << output;
  EXPECT_NE(output.find("stop it"), std::string::npos) << output;
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from member where m_name='carl'").ToLong(), 0);
  auto page = Client().Get("/wap/index.asp?userid=3&username=anna");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);

  // Once the server has stopped, the same restore goes through.
  server().Stop();
  ASSERT_EQ(RunProgram("--restore '" + root().string() + "' '" + archive.string() + "' --force", &output), 0)
      << output;
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from member where m_name='carl'").ToLong(), 1);
  fs::remove_all(work);
}

TEST_F(Backup, AnArchiveInsideTheWebRootIsRefused) {
  const fs::path work = MakeTempDir("velmora-backup-test");
  fs::create_directory_symlink(www(), work / "link-to-www");
  fs::create_directories(www() / "sub");
  for (const fs::path& archive : {www() / "x.tar.gz", www() / "sub" / "x.tar.gz", work / "link-to-www" / "x.tar.gz",
                                  www() / ".." / "www" / "x.tar.gz", root() / "data" / "x.tar.gz"}) {
    SCOPED_TRACE(archive);
    std::string output;
    EXPECT_NE(RunProgram("--backup '" + root().string() + "' '" + archive.string() + "'", &output), 0);
    EXPECT_NE(output.find("lies inside"), std::string::npos) << output;
    EXPECT_NE(output.find("Nothing was written"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(fs::weakly_canonical(archive)));
  }
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(www())) {
    EXPECT_EQ(entry.path().filename().string().find(".tar.gz"), std::string::npos) << entry.path();
  }
  // Beside the web root is fine.
  std::string output;
  EXPECT_EQ(RunProgram("--backup '" + root().string() + "' '" + (root() / "x.tar.gz").string() + "'", &output), 0)
      << output;
  fs::remove_all(work);
}

TEST(BackupArchive, AnArchiveHoldingANameTwiceRestoresNothing) {
  const fs::path work = MakeTempDir("velmora-backup-test");
  struct Case {
    const char* what;
    std::vector<std::string> files;  // after the marker, www/ and data/ folders
  } cases[] = {
      {"two configurations", {"velmora.conf", "www/index.asp", "velmora.conf"}},
      {"a file twice", {"www/index.asp", "www/index.asp"}},
      {"a folder and a file of one name", {"www/sub/", "www/sub"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path archive = work / "dup.tar.gz";
    fs::remove(archive);
    {
      TarWriter out(CreatePrivateArchive(archive));
      out.AddText("velmora-backup", "velmora backup 1\ndatabase = sqlite\n", 0600, 0);
      out.AddFolder("www", 0755, 0);
      out.AddFolder("data", 0700, 0);
      out.AddText("www/conn.asp", "<%\nConst strSQLServer=\"sqlite\"\n%>\n", 0600, 0);
      int n = 0;
      for (const std::string& name : c.files) {
        if (name.ends_with("/")) {
          out.AddFolder(name.substr(0, name.size() - 1), 0755, 0);
        } else {
          out.AddText(name, "web_root = /elsewhere/" + std::to_string(++n) + "\n", 0600, 0);
        }
      }
      out.Finish();
    }
    const fs::path target = work / "target";
    try {
      RestoreBackup(archive, target, {}, false);
      ADD_FAILURE() << "restored";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kInvalidProcedureCall) << e.description();
      EXPECT_NE(e.description().find("more than once"), std::string::npos) << e.description();
    }
    EXPECT_FALSE(fs::exists(target)) << "nothing is written, not even the target folder";
  }
  fs::remove_all(work);
}

// The backup page's download with a page time limit far below the time the download takes: the
// archive streams from the front past the limit, chunked, and nothing of it stays in TMPDIR, neither
// after a complete download nor after a client that leaves midway.
class BackupDownload : public Backup {
 protected:
  // The archive of the big file takes seconds to make, several times the limit and its grace; the
  // light page that asks for it runs well within the limit even under a sanitizer.
  static constexpr int kPageTimeLimitMs = 700;
  static constexpr size_t kBigFileBytes = 128 << 20;

  void Configure(Installation& installation) override {
    installation.page_time_limit_ms = kPageTimeLimitMs;
    tmp_ = root().parent_path() / "tmp";
    fs::create_directories(tmp_);
    setenv("TMPDIR", tmp_.c_str(), 1);
    // Random bytes do not compress: the archive is larger than the file.
    std::string bytes(kBigFileBytes, '\0');
    std::ifstream("/dev/urandom", std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    WriteAll(www() / "media" / "big.bin", bytes);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    Backup::TearDown();
  }
  std::vector<std::string> TmpContents() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tmp_)) names.push_back(entry.path());
    return names;
  }
  // Waits for the log line of the download's end.
  bool AwaitLog(const std::string& text) {
    for (int i = 0; i < 600; ++i) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The administrator's session cookie and the backup form's request token. The login's password
  // check takes longer than this server's page time limit, so the administrator logs in on a second
  // host of the same installation with the usual limit; the session lives in the installation's
  // database, where this server finds it.
  std::pair<std::string, std::string> AdminSession() {
    Installation installation = Installation::Load(root() / "velmora.conf");
    installation.library_dir = fs::path(VELMORA_BINARY_DIR) / "lib";
    RequestLog log(root().parent_path() / "login-host.log");
    HttpServer login_host(installation, log, {.threads = 2, .page_program = PageProgram()});
    httplib::Client client("127.0.0.1", login_host.Bind({"127.0.0.1", 0}));
    login_host.ServeInBackground();
    client.set_read_timeout(30, 0);
    auto login = client.Post("/Login.asp", "username=admin&password=admin123", "application/x-www-form-urlencoded");
    const std::string cookie = login ? CookieOf(login) : "";
    auto form = client.Get("/Admin_backupdata.asp", {{"Cookie", cookie}});
    const std::string token = form ? TokenIn(form->body) : "";
    login_host.Stop();
    return {cookie, token};
  }
  // A connected socket that has sent the administrator's download request.
  int StartDownload() {
    const auto [cookie, token] = AdminSession();
    EXPECT_FALSE(cookie.empty());
    EXPECT_FALSE(token.empty());
    const std::string body = "go=1&csrf_token=" + token;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    timeval timeout{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const std::string request = "POST /Admin_backupdata.asp HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie +
                                "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return fd;
  }
  // Reads until `want` bytes have arrived in total (or the end).
  static void ReadUpTo(int fd, std::string& in, size_t want) {
    char buffer[65536];
    while (in.size() < want) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      in.append(buffer, static_cast<size_t>(n));
    }
  }
  fs::path tmp_;
};

// The body of a chunked answer; false when the last chunk is missing.
bool Unchunk(const std::string& chunked, std::string& body) {
  size_t at = 0;
  for (;;) {
    size_t line_end = chunked.find("\r\n", at);
    if (line_end == std::string::npos) return false;
    size_t size = std::stoul(chunked.substr(at, line_end - at), nullptr, 16);
    at = line_end + 2;
    if (size == 0) return chunked.compare(at, 2, "\r\n") == 0;
    if (at + size + 2 > chunked.size()) return false;
    body.append(chunked, at, size);
    at += size + 2;
  }
}

TEST_F(BackupDownload, TheArchiveStreamsPastThePageTimeLimitAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(TmpContents().empty());
  const auto start = std::chrono::steady_clock::now();
  int fd = StartDownload();
  ASSERT_GE(fd, 0);
  std::string in;
  ReadUpTo(fd, in, 1 << 20);
  const size_t head_end = in.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos) << in.substr(0, 500);
  const std::string head = in.substr(0, head_end + 2);
  ASSERT_EQ(RawStatus(in), 200) << in.substr(0, 500);
  ASSERT_NE(head.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << in.substr(0, 500) << Log();
  EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Type: application/gzip\r\n"), std::string::npos) << head;
  EXPECT_TRUE(std::regex_search(head, std::regex("Content-Disposition: attachment; filename=\"velmora-backup-"
                                                 "[0-9]{8}-[0-9]{6}\\.tar\\.gz\"\r\n")))
      << head;
  EXPECT_NE(head.find("Cache-Control: no-store"), std::string::npos) << head;
  // A client that takes its time: the download goes on far past the page's time limit (and the
  // worker's grace after it), which a page that wrote the archive itself would not survive.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * kPageTimeLimitMs + 1000));
  ReadUpTo(fd, in, SIZE_MAX);
  close(fd);
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kPageTimeLimitMs + 1000));

  std::string body;
  ASSERT_TRUE(Unchunk(in.substr(head_end + 4), body)) << "the answer lacks its last chunk";
  EXPECT_GT(body.size(), kBigFileBytes);
  const fs::path saved = root().parent_path() / "download.tar.gz";
  WriteAll(saved, body);
  TarReader archive(saved);
  bool big_file = false;
  std::set<std::string> names;
  while (std::optional<TarEntry> entry = archive.Next()) {
    names.insert(entry->name);
    if (entry->name == "www/media/big.bin") big_file = entry->size == kBigFileBytes;
  }
  EXPECT_TRUE(big_file);
  EXPECT_TRUE(names.contains("data/velmora.db"));
  EXPECT_TRUE(names.contains("velmora.conf"));
  EXPECT_FALSE(names.contains("data/velmora-server.lock"));
  EXPECT_TRUE(AwaitLog("backup download of")) << Log();
  EXPECT_EQ(TmpContents(), std::vector<std::string>());
  EXPECT_EQ(Log().find("failed"), std::string::npos) << Log();
}

TEST_F(BackupDownload, AClientThatLeavesMidwayStopsTheBackupAndLeavesNoTemporaryFile) {
  int fd = StartDownload();
  ASSERT_GE(fd, 0);
  std::string in;
  ReadUpTo(fd, in, 256 << 10);
  EXPECT_EQ(RawStatus(in), 200) << in.substr(0, 300);
  close(fd);
  EXPECT_TRUE(AwaitLog("backup download failed")) << Log();
  EXPECT_EQ(Log().find("backup download of"), std::string::npos) << "the archive was not completed";
  EXPECT_EQ(TmpContents(), std::vector<std::string>());
  // The server goes on serving.
  auto page = Client().Get("/wap/index.asp?userid=3&username=anna");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

// The demo installed on a real PostgreSQL server, which the test support starts on a port of its own
// (never 5432): --backup and --restore reach it through every form conn.asp's server may take.
TEST(PostgresInstallationBackup, BackupAndRestoreReachTheServerOnItsOwnPortInEveryForm) {
  PostgresServer* pg = PostgresServer::Get();
  if (pg == nullptr) GTEST_SKIP() << "no PostgreSQL server: " << PostgresServer::SkipReason();
  const std::string database = pg->NewEmptyDatabase();
  const fs::path work = MakeTempDir("velmora-pg-backup");
  const fs::path root = work / "inst";
  InstallDemo(fs::path(VELMORA_SOURCE_DIR) / "demo", root, {}, pg->Url(database));
  const std::string conn = ReadAll(root / "www" / "conn.asp");
  const std::string server = pg->admin().server;  // "127.0.0.1,PORT", as --init-demo wrote it
  ASSERT_NE(conn.find("Const strSQLServer=\"" + server + "\""), std::string::npos) << conn;
  const std::string port = server.substr(server.find(',') + 1);
  ASSERT_NE(port, "5432");
  Connection db(DatabaseConfig{});
  db.Open(pg->ConnectionString(database));

  const std::string forms[] = {server, "127.0.0.1:" + port, pg->Url(database)};
  int n = 0;
  for (const std::string& form : forms) {
    SCOPED_TRACE(form);
    std::string text = conn;
    text.replace(text.find(server), server.size(), form);
    WriteAll(root / "www" / "conn.asp", text);
    const fs::path archive = work / ("backup" + std::to_string(++n) + ".tar.gz");
    std::string output;
    ASSERT_EQ(RunProgram("--backup '" + root.string() + "' '" + archive.string() + "'", &output), 0) << output;
    EXPECT_EQ(ModeOf(archive), 0600u);
    EXPECT_TRUE(Holds(EntryNames(archive), "data/" + database + ".pgdump"));

    db.Execute("delete from member where m_name='carl'");
    ASSERT_EQ(db.Scalar("select count(*) from member where m_name='carl'").ToLong(), 0);
    const fs::path restored = work / ("restored" + std::to_string(n));
    ASSERT_EQ(RunProgram("--restore '" + restored.string() + "' '" + archive.string() + "'", &output), 0) << output;
    EXPECT_EQ(db.Scalar("select count(*) from member where m_name='carl'").ToLong(), 1);
    EXPECT_EQ(db.Scalar("select count(*) from member").ToLong(), 6);
  }
  db.Close();
  pg->DropDatabase(database);
  fs::remove_all(work);
}

// A PostgreSQL installation: stand-ins for pg_dump and pg_restore on PATH record how they were run.
// Host and port reach them as --host and --port, the password through the environment, never on the
// command line; a failing pg_dump leaves no archive.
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
                           "case \"$0\" in *pg_dump) echo dumped;; esac\n"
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

TEST_F(PostgresBackup, DumpAndRestoreGetHostAndPortAsArgumentsAndThePasswordThroughTheEnvironment) {
  Installation inst = Installation::Load(work_ / "inst" / "velmora.conf");
  EXPECT_EQ(BackupDatabaseKind(inst.web_root), "postgresql");
  WriteBackupFile(inst, work_ / "b.tar.gz", false);
  std::vector<std::string> names = EntryNames(work_ / "b.tar.gz");
  EXPECT_TRUE(Holds(names, "data/velmora.pgdump"));
  std::string calls = ReadAll(work_ / "calls.txt");
  EXPECT_NE(calls.find("pg_dump --format=custom --no-password --host=db.example --port=5433 --username=velmora "
                       "--dbname=velmora\n"),
            std::string::npos)
      << calls;
  EXPECT_NE(calls.find("PGPASSWORD=s3cret-pw\n"), std::string::npos) << calls;

  fs::remove(work_ / "calls.txt");
  RestoreBackup(work_ / "b.tar.gz", work_ / "restored", {}, false);
  calls = ReadAll(work_ / "calls.txt");
  EXPECT_NE(calls.find("pg_restore --clean"), std::string::npos) << calls;
  EXPECT_NE(calls.find("--host=db.example --port=5433 --username=velmora --dbname=velmora"), std::string::npos)
      << calls;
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
  // The scripts inherit the variable from this process; TearDown removes it again.
  setenv("FAIL_TOOL", "1", 1);
  Installation inst = Installation::Load(work_ / "inst" / "velmora.conf");
  try {
    WriteBackupFile(inst, work_ / "b.tar.gz", false);
    FAIL() << "the backup succeeded";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kDatabase);
    // The tool's own error text has to reach the caller, so the reason for the failure is not
    // lost.
    EXPECT_NE(e.description().find("connection refused"), std::string::npos) << e.description();
  }
  // Searches for the name anywhere in an entry, so a partial file such as b.tar.gz.tmp counts as a
  // leftover too.
  for (const fs::directory_entry& entry : fs::directory_iterator(work_)) {
    EXPECT_EQ(entry.path().filename().string().find("b.tar.gz"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace velmora::testing
