// velmora-server as a program: --init-demo creates an installation (never over an existing one), and
// --root/--listen serves it until SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/database/connection.h"
#include "platform/database/schema_version.h"
#include "platform/installation.h"
#include "platform/password_hash.h"
#include "tests/server/demo_server.h"
#include "tests/server/server_process.h"

namespace velmora::testing {
namespace {

// Each test works in a temporary folder of its own, which holds its installation, logs and
// archives. The program runs as a separate process: RunProgram waits for it to end and gives its
// exit status, while Start leaves it running for requests until the test sends SIGTERM and calls
// Wait. The results are then checked from outside, through files, the log, HTTP or a direct
// database connection.
class ServerProgram : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir("velmora-program-test"); }
  // This runs after a failed ASSERT too, because ASSERT leaves the test body but not the fixture's
  // life cycle, so a broken test does not leave its folder behind.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(ServerProgram, InitDemoCreatesASeededInstallationWithHashedPasswords) {
  std::filesystem::path inst = dir_ / "demo";
  ASSERT_EQ(RunProgram({"--init-demo", inst.string()}), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(inst / "velmora.conf"));
  EXPECT_TRUE(std::filesystem::is_regular_file(inst / "www" / "conn.asp"));
  EXPECT_TRUE(std::filesystem::is_regular_file(inst / "www" / "error.asp"));
  EXPECT_TRUE(std::filesystem::is_regular_file(inst / "data" / "velmora.db"));

  // The installation's own database password, the same in velmora.conf and conn.asp.
  Installation installation = Installation::Load(inst / "velmora.conf");
  // The test cannot know the password beforehand, so it checks its form. The value goes unescaped
  // into a quoted string in conn.asp and into a semicolon-separated connection string below.
  EXPECT_EQ(installation.db_user, "velmora");
  EXPECT_GE(installation.db_password.size(), 16u);
  EXPECT_EQ(installation.db_password.find('@'), std::string::npos);
  std::string conn = ReadAll(inst / "www" / "conn.asp");
  // Both quotes belong to the searched text, so a longer password that merely begins or ends with
  // this one does not match.
  EXPECT_NE(conn.find("strSQLPassword=\"" + installation.db_password + "\""), std::string::npos);

  Connection db(DatabaseConfig{installation.data_dir, installation.db_user, installation.db_password});
  // User and password are given twice, in DatabaseConfig and in the connection string. This test
  // uses the driver/uid/pwd spelling, and the tests further down use Provider/User ID/Password, so
  // Open has to take both.
  db.Open("driver={SQL Server};server=sqlite;uid=velmora;pwd=" + installation.db_password + ";database=velmora");
  QueryResult members = db.Select("select m_name, m_password from member order by id");
  // Without this the loop below would pass on an empty table, having checked no password at all.
  ASSERT_GE(members.rows.size(), 1u) << "the seeds give accounts";
  for (const auto& row : members.rows) {
    SCOPED_TRACE(row[0].ToText());
    EXPECT_TRUE(IsPasswordHash(row[1].ToText()));
  }
  QueryResult admin = db.Select("select m_password, m_level from member where id=1");
  ASSERT_EQ(admin.rows.size(), 1u);
  // The stored text is a hash, so the known password is checked through VerifyPassword and not by
  // comparing strings.
  EXPECT_TRUE(VerifyPassword(admin.rows[0][0].ToText(), "admin123").ok);
  EXPECT_EQ(admin.rows[0][1].ToLong(), 6);
}

TEST_F(ServerProgram, InitDemoNeverOverwritesAnInstallation) {
  std::filesystem::path inst = dir_ / "demo";
  ASSERT_EQ(RunProgram({"--init-demo", inst.string()}), 0);
  // A page added after the installation would vanish if a second run cleared and refilled the
  // folder. Together with the configuration's text and the database's size, it shows whether that
  // run touched anything.
  WriteAll(inst / "www" / "mine.htm", "my own page");
  std::string conf = ReadAll(inst / "velmora.conf");
  auto db_size = std::filesystem::file_size(inst / "data" / "velmora.db");

  EXPECT_NE(RunProgram({"--init-demo", inst.string()}), 0);
  EXPECT_EQ(ReadAll(inst / "www" / "mine.htm"), "my own page");
  EXPECT_EQ(ReadAll(inst / "velmora.conf"), conf);
  EXPECT_EQ(std::filesystem::file_size(inst / "data" / "velmora.db"), db_size);

  // A folder holding only a data folder counts as an installation too.
  std::filesystem::create_directories(dir_ / "partial" / "data");
  EXPECT_NE(RunProgram({"--init-demo", (dir_ / "partial").string()}), 0);
  // The missing www folder shows that the refusal comes before pages are written, so a refused run
  // does not leave a half-made installation.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "partial" / "www"));
}

TEST_F(ServerProgram, ServesTheInstallationAndStopsCleanlyOnSigterm) {
  std::filesystem::path inst = dir_ / "demo";
  ASSERT_EQ(RunProgram({"--init-demo", inst.string()}), 0);
  // Port 0 lets the system pick a free port, so the test does not collide with another listener.
  // The chosen port is known from the line the server prints.
  Child server = Start({"--root", inst.string(), "--listen", "127.0.0.1:0", "--log", (dir_ / "server.log").string()});
  std::string line = ReadLine(server.out);
  size_t at = line.find("http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << line;
  int port = std::stoi(line.substr(at + 17));

  httplib::Client client("127.0.0.1", port);
  // The limit is 30 seconds and 0 microseconds. A request that runs out of time gives an empty
  // result, which ASSERT_TRUE catches before the result is dereferenced.
  client.set_read_timeout(30, 0);
  auto file = client.Get("/downloadfile/readme.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  auto page = client.Get("/error.asp?msg=hello");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("hello"), std::string::npos);

  // SIGTERM's default action would kill the process without an exit status of its own, so a 0 from
  // Wait means that the server handled the signal and ended normally. The log is read after Wait
  // because its "stopped" entry belongs to the shutdown.
  kill(server.pid, SIGTERM);
  EXPECT_EQ(Wait(server), 0);
  std::string log = ReadAll(dir_ / "server.log");
  EXPECT_NE(log.find("\"GET /downloadfile/readme.txt\" 200"), std::string::npos) << log;
  EXPECT_NE(log.find("stopped"), std::string::npos) << log;
}

TEST_F(ServerProgram, InitDemoGeneratesTheSeededMembersSites) {
  std::filesystem::path inst = dir_ / "demo";
  ASSERT_EQ(RunProgram({"--init-demo", inst.string()}), 0);
  for (const char* member : {"anna", "anna_Eng", "bob", "carl"}) {
    SCOPED_TRACE(member);
    std::filesystem::path site = inst / "www" / "Home" / member;
    EXPECT_TRUE(std::filesystem::is_regular_file(site / "index.asp"));
    EXPECT_TRUE(std::filesystem::is_regular_file(site / "const.asp"));
    EXPECT_TRUE(std::filesystem::is_regular_file(site / "common" / "init.js"));
    // As after the generation page: the settings filled in (no placeholder "⑨...⑨" of the template
    // left, in GB18030 "\xA2\xE1") and every content column's list written.
    for (const auto& entry : std::filesystem::directory_iterator(site)) {
      // directory_iterator does not descend, so this looks at the pages directly in the member's
      // folder and skips files of other types.
      if (entry.path().extension() != ".asp") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The search goes on one byte after each hit, so every place where the two bytes stand
      // together is looked at.
      for (size_t at = text.find("\xA2\xE1"); at != std::string::npos; at = text.find("\xA2\xE1", at + 1)) {
        // A lowercase ASCII letter right after the mark tells an unfilled placeholder from other
        // uses of these bytes. In "⑨name⑨;" the first mark is followed by 'n' and fails the test,
        // the second by ';' and passes. The size check covers a mark at the very end of the file,
        // and the cast is needed because islower is undefined for the negative values that high
        // bytes have where char is signed.
        EXPECT_FALSE(at + 2 < text.size() && std::islower(static_cast<unsigned char>(text[at + 2])))
            << entry.path() << ": " << text.substr(at, 24);
      }
    }
    for (const char* list : {"products", "news", "jobs", "pages", "downloads"}) {
      EXPECT_TRUE(std::filesystem::is_regular_file(site / list / "index.htm")) << list;
    }
  }
  // The demo's products name pictures of the mobile site, copied beside the desktop pages.
  EXPECT_TRUE(std::filesystem::is_regular_file(inst / "www" / "Home" / "anna" / "upfile" / "rose.jpg"));
  // Existing files do not prove that the generated pages run, so the server is started on them and
  // the home page is fetched.
  Child server = Start({"--root", inst.string(), "--listen", "127.0.0.1:0", "--log", (dir_ / "server.log").string()});
  std::string line = ReadLine(server.out);
  size_t at = line.find("http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << line;
  httplib::Client client("127.0.0.1", std::stoi(line.substr(at + 17)));
  client.set_read_timeout(30, 0);
  // The address names the folder and no file, so the server has to find the start page itself.
  auto home = client.Get("/Home/anna/");
  ASSERT_TRUE(home);
  EXPECT_EQ(home->status, 200);
  // The site's title, in the installation's code page: "安娜花店".
  EXPECT_NE(home->body.find("<title>\xB0\xB2\xC4\xC8\xBB\xA8\xB5\xEA</title>"), std::string::npos) << home->body;
  kill(server.pid, SIGTERM);
  EXPECT_EQ(Wait(server), 0);
}

// One member's backup and restore as a script runs them: the archive written, a file changed and one
// removed, and the member put back as the archive holds it; refusals exit 1.
TEST_F(ServerProgram, BackupMemberAndRestoreMemberFromAFile) {
  std::filesystem::path inst = dir_ / "demo";
  ASSERT_EQ(RunProgram({"--init-demo", inst.string()}), 0);
  const std::filesystem::path archive = dir_ / "anna.tar.gz";
  const std::filesystem::path index = inst / "www" / "Home" / "anna" / "index.asp";
  // The content is kept before anything is changed, so that the restored page can be compared with
  // it byte for byte.
  const std::string original = ReadAll(index);
  ASSERT_EQ(RunProgram({"--root", inst.string(), "--backup-member", "anna", archive.string()}), 0);
  struct stat st {};
  ASSERT_EQ(stat(archive.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries. What stays must be read and write
  // for the owner and nothing for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(RunProgram({"--root", inst.string(), "--backup-member", "nobody", (dir_ / "x.tar.gz").string()}), 1);
  // The damage is done after the backup and in two ways: the restore has to overwrite a file that
  // exists and bring back one that is gone.
  WriteAll(index, "changed");
  std::filesystem::remove(inst / "www" / "Home" / "anna" / "const.asp");
  // The archive holds anna's site, so restoring it as bob is refused even though bob exists.
  EXPECT_EQ(RunProgram({"--root", inst.string(), "--restore-member", "bob", "--from", archive.string()}), 1);
  ASSERT_EQ(RunProgram({"--root", inst.string(), "--restore-member", "anna", "--from", archive.string()}), 0);
  EXPECT_EQ(ReadAll(index), original);
  EXPECT_TRUE(std::filesystem::is_regular_file(inst / "www" / "Home" / "anna" / "const.asp"));
}

TEST_F(ServerProgram, InitCreatesAnEmptyProductionInstallationWithOneAdministrator) {
  std::filesystem::path inst = dir_ / "prod";
  EXPECT_EQ(RunProgram({"--init", inst.string()}), 1) << "no password on standard input";
  // The failed run must not leave www behind. The next --init goes to the same folder and has to
  // succeed there.
  EXPECT_FALSE(std::filesystem::exists(inst / "www"));

  // The line's newline is not part of the password but the space inside it is, as the check
  // against "s3cret pass" below shows.
  ASSERT_EQ(RunProgram({"--init", inst.string(), "--admin", "boss"}, "s3cret pass\n"), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(inst / "www" / "Login.asp"));
  EXPECT_FALSE(std::filesystem::exists(inst / "www" / "waphome" / "anna")) << "no demo member content";
  Installation installation = Installation::Load(inst / "velmora.conf");
  Connection db(DatabaseConfig{inst / "data", installation.db_user, installation.db_password});
  db.Open("Provider=SQLOLEDB.1;Data Source=sqlite;User ID=" + installation.db_user +
          ";Password=" + installation.db_password + ";Initial Catalog=velmora");
  QueryResult members = db.Select("select m_name, m_password, m_level from member");
  // The single row rules out seeded demo accounts beside the administrator, and makes reading
  // rows[0] below valid.
  ASSERT_EQ(members.rows.size(), 1u);
  EXPECT_EQ(members.rows[0][0].ToText(), "boss");
  EXPECT_TRUE(VerifyPassword(members.rows[0][1].ToText(), "s3cret pass").ok);
  EXPECT_EQ(members.rows[0][2].ToLong(), 6);
  EXPECT_GT(db.Scalar("select count(*) from Templet_Menu").ToLong(), 0) << "the templates' pages are known";
  EXPECT_EQ(db.Scalar("select count(*) from wap_classes").ToLong(), 0);
  EXPECT_EQ(RunProgram({"--root", inst.string(), "--check-config"}), 0);
}

TEST_F(ServerProgram, InitIntoAGivenConfigurationKeepsItsOtherSettings) {
  std::filesystem::path conf = dir_ / "etc" / "velmora.conf";
  std::filesystem::create_directories(conf.parent_path());
  // The file mixes settings that the installation must replace (web_root, the empty db_password)
  // with parts it must keep (the comment, domain, listen).
  WriteAll(conf, "# the operator's file\nlisten = 127.0.0.1:0\ndomain = http://wap.example.com\nweb_root = /nowhere\n"
                 "db_password =\n");
  std::filesystem::path inst = dir_ / "var";
  // --config decides where the configuration lives and --init-demo where pages and data go, so no
  // second velmora.conf may appear in the installation folder.
  ASSERT_EQ(RunProgram({"--config", conf.string(), "--init-demo", inst.string()}), 0);
  EXPECT_FALSE(std::filesystem::exists(inst / "velmora.conf"));
  std::string text = ReadAll(conf);
  EXPECT_NE(text.find("# the operator's file\n"), std::string::npos) << text;
  Installation installation = Installation::Load(conf);
  EXPECT_EQ(installation.web_root, inst / "www");
  EXPECT_EQ(installation.data_dir, inst / "data");
  EXPECT_EQ(installation.domain, "http://wap.example.com");
  EXPECT_FALSE(installation.db_password.empty());

  EXPECT_EQ(RunProgram({"--config", conf.string(), "--check-config"}), 0);
  // No --listen is given here, so the address comes from the listen line of the operator's file.
  // Its port 0 again means that the real port must be learned from the running server.
  Child server = Start({"--config", conf.string(), "--log", (dir_ / "server.log").string()});
  int port = ServingPort(server);
  ASSERT_GT(port, 0);
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  auto page = client.Get("/wap/index.asp?userid=3&username=anna&siteid=1");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200) << page->body;
  kill(server.pid, SIGTERM);
  EXPECT_EQ(Wait(server), 0);
}

TEST_F(ServerProgram, ADatabaseOfAnOlderSchemaIsNamedAndNotServed) {
  std::filesystem::path inst = dir_ / "demo";
  ASSERT_EQ(RunProgram({"--init-demo", inst.string()}), 0);
  {
    // The braces end the connection's lifetime before the program opens the same database file in
    // another process.
    Installation installation = Installation::Load(inst / "velmora.conf");
    Connection db(DatabaseConfig{inst / "data", installation.db_user, installation.db_password});
    db.Open("Provider=SQLOLEDB.1;Data Source=sqlite;User ID=" + installation.db_user +
            ";Password=" + installation.db_password + ";Initial Catalog=velmora");
    // user_version is an integer that SQLite keeps in the database file for the application's use.
    // Changing it makes the schema look old while the tables stay as the current program created
    // them.
    db.Execute("PRAGMA user_version = 1");
  }
  EXPECT_EQ(RunProgram({"--root", inst.string(), "--check-config"}), 1);
  // RunProgram returns here because the server refuses to start; a server that began to serve
  // would keep the call waiting.
  EXPECT_EQ(RunProgram({"--root", inst.string(), "--listen", "127.0.0.1:0"}), 1);
  // The result is the number of versions climbed, counted from the 1 set above: with a current
  // version of 5 it would be 4.
  ASSERT_EQ(UpgradeDatabase(inst / "data" / "velmora.db"), CurrentSchemaVersion() - 1);
  EXPECT_EQ(RunProgram({"--root", inst.string(), "--check-config"}), 0);
}

// Returns the permission bits, with the set-id and sticky bits, or -1 when stat fails. As -1
// equals no real mode, a missing file fails the comparison instead of passing unnoticed.
int ModeOf(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST_F(ServerProgram, InitDemoKeepsItsSecretsToTheOwnerAndTheServerWarnsWhenTheyAreOpen) {
  std::filesystem::path inst = dir_ / "demo";
  // Child processes inherit the umask, and 0 takes no bits away, so a file created without an
  // explicit mode would show up as too open. The old value is put back before the ASSERT on the
  // status, which could leave the test early.
  mode_t old_umask = ::umask(0);  // the modes hold whatever the umask of the installing user
  int status = RunProgram({"--init-demo", inst.string()});
  ::umask(old_umask);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ModeOf(inst / "velmora.conf"), 0600);
  EXPECT_EQ(ModeOf(inst / "www" / "conn.asp"), 0600);
  EXPECT_EQ(ModeOf(inst / "data"), 0700);
  EXPECT_EQ(ModeOf(inst / "data" / "velmora.db"), 0600);

  // One full run of the server, from start to SIGTERM, returning its log. The checks inside are
  // EXPECT because ASSERT returns without a value, which does not compile in a lambda that returns
  // a string.
  auto serve_and_read_log = [&](const std::string& name) {
    std::filesystem::path log_file = dir_ / name;
    Child server = Start({"--root", inst.string(), "--listen", "127.0.0.1:0", "--log", log_file.string()});
    std::string line = ReadLine(server.out);
    EXPECT_NE(line.find("http://127.0.0.1:"), std::string::npos) << line;
    kill(server.pid, SIGTERM);
    EXPECT_EQ(Wait(server), 0);
    return ReadAll(log_file);
  };
  EXPECT_EQ(serve_and_read_log("quiet.log").find("open to other users"), std::string::npos);

  // Three kinds of openness are covered: a file that all can read, a folder that all can enter,
  // and a database that just the group can read.
  std::filesystem::permissions(inst / "velmora.conf", std::filesystem::perms(0644));
  std::filesystem::permissions(inst / "data", std::filesystem::perms(0755));
  std::filesystem::permissions(inst / "data" / "velmora.db", std::filesystem::perms(0640));
  std::string log = serve_and_read_log("warned.log");
  for (const std::string& path : {(inst / "velmora.conf").string(), (inst / "data").string(),
                                  (inst / "data" / "velmora.db").string()}) {
    SCOPED_TRACE(path);
    // The text after the path matters: the line for ".../data/velmora.db" does not contain
    // ".../data is open to other users", so the folder needs a warning of its own.
    EXPECT_NE(log.find(path + " is open to other users"), std::string::npos) << log;
  }
  // conn.asp still has the mode 0600 from the installation, so a warning about it would be a false
  // alarm.
  EXPECT_EQ(log.find("conn.asp is open"), std::string::npos) << log;
}

TEST_F(ServerProgram, RefusesToServeWithoutAConfiguration) {
  // The two statuses let a script tell a start that failed (1) from a command line that was not
  // understood (2).
  EXPECT_EQ(RunProgram({"--root", (dir_ / "nothing").string()}), 1);
  EXPECT_EQ(RunProgram({"--no-such-option"}), 2);
}

}  // namespace
}  // namespace velmora::testing

namespace velmora::testing {
namespace {

// The nightly backup run from cron or a timer: an archive beside the configuration, the lease row's
// outcome, and exit 3 while another backup holds the lease.
TEST_F(ServerProgram, RunBackupWritesTheNightlyArchiveOnceAndSaysWhenAnotherHoldsTheLease) {
  std::filesystem::path inst = dir_ / "demo";
  ASSERT_EQ(RunProgram({"--init-demo", inst.string()}), 0);
  ASSERT_EQ(RunProgram({"--root", inst.string(), "--run-backup"}), 0);
  std::vector<std::filesystem::path> archives;
  for (const auto& entry : std::filesystem::directory_iterator(inst / "backups")) archives.push_back(entry.path());
  ASSERT_EQ(archives.size(), 1u);
  // rfind from position 0 can match at the very start alone, which makes it a test for the prefix.
  EXPECT_EQ(archives[0].filename().string().rfind("velmora-", 0), 0u);
  struct stat st {};
  ASSERT_EQ(stat(archives[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Installation installation = Installation::Load(inst / "velmora.conf");
  Connection db(DatabaseConfig{inst / "data", installation.db_user, installation.db_password});
  db.Open("Provider=SQLOLEDB.1;Data Source=sqlite;User ID=" + installation.db_user +
          ";Password=" + installation.db_password + ";Initial Catalog=velmora");
  EXPECT_EQ(db.Scalar("select dl_ok from daily_lease where dl_name='backup'").ToLong(), 1);
  // The outcome column holds the archive's bare file name, without its folder.
  EXPECT_EQ(db.Scalar("select dl_outcome from daily_lease where dl_name='backup'").ToText(),
            archives[0].filename().string());
  // Another host's backup in progress: nothing written, exit 3.
  db.Execute("update daily_lease set dl_holder='web2', dl_until=dateadd(mi, 30, getdate()) where dl_name='backup'");
  // The update above gives the lease to another holder for 30 minutes from now. Status 3 sets this
  // case apart from the 1 of a failed run.
  EXPECT_EQ(RunProgram({"--root", inst.string(), "--run-backup"}), 3);
  // Every regular file is counted, whatever its name, so an unfinished archive left by the refused
  // run would be noticed too.
  size_t after = 0;
  for (const auto& entry : std::filesystem::directory_iterator(inst / "backups")) after += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(after, 1u);
}

}  // namespace
}  // namespace velmora::testing
