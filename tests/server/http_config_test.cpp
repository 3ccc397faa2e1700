// The server's command line, configuration overrides and the seed-script splitter.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"
#include "server/installation/server_config.h"
#include "server/installation/sql_script.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

TEST(ServerCommandLine, TheTwoStableFormsAndOverrides) {
  ServerConfig init = ParseCommandLine({"--init-demo", "/tmp/demo"});
  EXPECT_EQ(init.mode, ServerConfig::Mode::kInitDemo);
  EXPECT_EQ(init.init_demo_dir, "/tmp/demo");

  ServerConfig serve = ParseCommandLine({"--root", "/srv/v", "--listen", "127.0.0.1:9090", "--threads=4"});
  EXPECT_EQ(serve.mode, ServerConfig::Mode::kServe);
  EXPECT_EQ(serve.root, "/srv/v");
  EXPECT_EQ(serve.listen, std::optional<std::string>("127.0.0.1:9090"));
  EXPECT_EQ(serve.threads, 4);

  EXPECT_EQ(ConfigFilePath(ParseCommandLine({})), DefaultConfigFile());
  EXPECT_EQ(ConfigFilePath(ParseCommandLine({"--root", "/srv/v"})), "/srv/v/velmora.conf");
  EXPECT_EQ(ConfigFilePath(ParseCommandLine({"--config", "/etc/x.conf"})), "/etc/x.conf");
  EXPECT_EQ(ParseCommandLine({"--help"}).mode, ServerConfig::Mode::kHelp);
}

TEST(ServerCommandLine, MistakesAreReported) {
  // Each inner list is one whole command line that must fail by itself. Besides missing values
  // they cover a thread count of 0, a port above 65535, an empty host, and --root together with
  // --config, two options that are each accepted alone.
  const std::vector<std::vector<std::string>> cases = {
      {"--init-demo"},          {"--listen", "nohost"}, {"--listen", "h:99999"}, {"--port", "x"},
      {"--threads", "0"},       {"--bogus"},            {"--root"},              {"--listen", ":80"},
      {"--init"},               {"--config"},           {"--root", "/a", "--config", "/b/v.conf"},
      {"--init", "/x", "--admin", ""},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const std::string& arg : args) joined += arg + " ";
    SCOPED_TRACE(joined);
    EXPECT_THROW(ParseCommandLine(args), CommandLineError);
  }
}

TEST(ServerCommandLine, ListenAddresses) {
  // Brackets keep the colons of an IPv6 address apart from the one before the port and are not
  // part of the host: "[::1]:8443" gives "::1" and 8443. Port 0 is valid too.
  struct Case {
    const char* text;
    const char* host;
    int port;
  } cases[] = {
      {"127.0.0.1:8080", "127.0.0.1", 8080},
      {"localhost:0", "localhost", 0},
      {"[::1]:8443", "::1", 8443},
      {"0.0.0.0:80", "0.0.0.0", 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ListenAddress a = ParseListenAddress(c.text);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
  }
}

TEST(ServerConfiguration, OverridesApplyAndTheDomainFollowsTheListenAddress) {
  std::filesystem::path dir = MakeTempDir("velmora-config-test");
  WriteAll(dir / "velmora.conf",
           "listen = 127.0.0.1:8080\ndomain = http://127.0.0.1:8080\nweb_root = site\nsession_timeout = 20\n");
  ServerConfig config = ParseCommandLine({"--root", dir.string(), "--port", "9000", "--session-timeout", "5"});
  Installation inst = LoadInstallation(config);
  EXPECT_EQ(inst.listen, "127.0.0.1:9000");
  EXPECT_EQ(inst.domain, "http://127.0.0.1:9000");
  EXPECT_EQ(inst.session_timeout_minutes, 5);
  // The file gives the relative path "site", which is resolved against the installation folder and
  // not the working directory.
  EXPECT_EQ(inst.web_root, dir / "site");
  // Listening on every interface gives no address to link to: the links stay root-relative paths.
  for (const char* every : {"0.0.0.0:9000", "[::]:9000"}) {
    SCOPED_TRACE(every);
    EXPECT_EQ(LoadInstallation(ParseCommandLine({"--root", dir.string(), "--listen", every})).domain, "");
  }

  // A domain of its own (a public name) stays as configured.
  WriteAll(dir / "velmora.conf", "listen = 127.0.0.1:8080\ndomain = http://sites.example.com\n");
  inst = LoadInstallation(ParseCommandLine({"--root", dir.string(), "--listen", "0.0.0.0:80"}));
  EXPECT_EQ(inst.domain, "http://sites.example.com");
  inst = LoadInstallation(ParseCommandLine({"--root", dir.string(), "--domain", "http://x.example"}));
  EXPECT_EQ(inst.domain, "http://x.example");

  EXPECT_THROW(LoadInstallation(ParseCommandLine({"--root", (dir / "missing").string()})), Error);
  std::filesystem::remove_all(dir);
}

TEST(ServerConfiguration, MembersSharesOfThePageWorkersFromTheFileAndTheCommandLine) {
  std::filesystem::path dir = MakeTempDir("velmora-config-test");
  WriteAll(dir / "velmora.conf",
           "member_workers = 6\nworkers_per_member = 2\nmember_queue = 10\nmember_penalty_stops = 0\n"
           "member_penalty_seconds = 30\n");
  Installation inst = LoadInstallation(ParseCommandLine({"--root", dir.string()}));
  EXPECT_EQ(inst.member_workers, 6);
  EXPECT_EQ(inst.workers_per_member, 2);
  EXPECT_EQ(inst.member_queue, 10u);
  EXPECT_EQ(inst.member_penalty_stops, 0);
  EXPECT_EQ(inst.member_penalty_seconds, 30);
  inst = LoadInstallation(ParseCommandLine(
      {"--root", dir.string(), "--member-workers", "3", "--workers-per-member=1", "--member-queue", "4",
       "--member-penalty-stops", "5", "--member-penalty-seconds", "120"}));
  EXPECT_EQ(inst.member_workers, 3);
  EXPECT_EQ(inst.workers_per_member, 1);
  EXPECT_EQ(inst.member_queue, 4u);
  EXPECT_EQ(inst.member_penalty_stops, 5);
  EXPECT_EQ(inst.member_penalty_seconds, 120);
  // Unset, the defaults: shares derived from the page workers, a queue of 32, 3 stops in 60 s.
  Installation defaults = Installation::Parse("", dir);
  EXPECT_EQ(defaults.member_workers, 0);
  EXPECT_EQ(defaults.workers_per_member, 0);
  EXPECT_EQ(defaults.member_queue, 32u);
  EXPECT_EQ(defaults.member_penalty_stops, 3);
  EXPECT_EQ(defaults.member_penalty_seconds, 60);
  for (const char* bad : {"member_queue = 0", "member_penalty_seconds = 0", "member_workers = -1",
                          "workers_per_member = many"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Installation::Parse(bad, dir), Error);
  }
  for (const char* bad : {"--member-queue=0", "--member-workers=0", "--member-penalty-seconds=0"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseCommandLine({bad}), CommandLineError);
  }
  EXPECT_NE(UsageText().find("--workers-per-member N"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(ServerConfiguration, BackupAndRestoreTakeTheFolderAndTheArchive) {
  ServerConfig backup = ParseCommandLine({"--backup", "/srv/velmora", "/root/b.tar.gz"});
  EXPECT_EQ(backup.mode, ServerConfig::Mode::kBackup);
  // Both modes store the folder in init_demo_dir, the field that --init-demo fills too, so mode
  // must be checked to know what the folder is for.
  EXPECT_EQ(backup.init_demo_dir, "/srv/velmora");
  EXPECT_EQ(backup.archive, "/root/b.tar.gz");
  EXPECT_FALSE(backup.force);
  ServerConfig restore = ParseCommandLine({"--restore", "/srv/new", "/root/b.tar.gz", "--force"});
  EXPECT_EQ(restore.mode, ServerConfig::Mode::kRestore);
  EXPECT_EQ(restore.init_demo_dir, "/srv/new");
  EXPECT_EQ(restore.archive, "/root/b.tar.gz");
  EXPECT_TRUE(restore.force);
  EXPECT_THROW(ParseCommandLine({"--backup", "/srv/velmora"}), CommandLineError);
  EXPECT_THROW(ParseCommandLine({"--restore"}), CommandLineError);
}

TEST(ServerConfiguration, OneMembersBackupAndRestoreTakeTheNameAndTheFile) {
  ServerConfig backup = ParseCommandLine({"--backup-member", "anna", "/root/anna.tar.gz"});
  EXPECT_EQ(backup.mode, ServerConfig::Mode::kBackupMember);
  EXPECT_EQ(backup.member_name, "anna");
  EXPECT_EQ(backup.member_archive, "/root/anna.tar.gz");
  ServerConfig restore = ParseCommandLine({"--restore-member", "anna", "--from", "/root/anna.tar.gz"});
  EXPECT_EQ(restore.mode, ServerConfig::Mode::kRestoreMember);
  EXPECT_EQ(restore.member_archive, "/root/anna.tar.gz");
  EXPECT_TRUE(ParseCommandLine({"--restore-member", "anna"}).member_archive.empty());
  EXPECT_THROW(ParseCommandLine({"--backup-member", "anna"}), CommandLineError);
  EXPECT_THROW(ParseCommandLine({"--backup-member", "", "/root/a.tar.gz"}), CommandLineError);
}

TEST(SqlScript, SplitsAtSemicolonsOutsideTextsAndComments) {
  struct Case {
    const char* script;
    std::vector<std::string> statements;
  } cases[] = {
      {"insert into t values (1);insert into t values (2);",
       {"insert into t values (1)", "insert into t values (2)"}},
      {"insert into t values ('a;b');", {"insert into t values ('a;b')"}},
      {"insert into t values ('it''s; fine')", {"insert into t values ('it''s; fine')"}},
      {"-- a comment; with a semicolon\ninsert into t values (1);", {"insert into t values (1)"}},
      {"/* block; comment */ select 1; ;  ", {"select 1"}},
      {"insert into t values ('--not a comment');", {"insert into t values ('--not a comment')"}},
      {"insert into t values ('\xE4\xB8\xAD;');", {"insert into t values ('\xE4\xB8\xAD;')"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(SplitSqlScript(c.script), c.statements);
  }
  // Input that ends inside a text or a block comment throws instead of returning the rest as a
  // statement.
  EXPECT_THROW(SplitSqlScript("insert into t values ('open"), Error);
  EXPECT_THROW(SplitSqlScript("select 1 /* open"), Error);
}

}  // namespace
}  // namespace velmora::testing
