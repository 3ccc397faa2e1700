// Pages in worker processes: a page that runs past its time limit is stopped whatever it does, the
// server answers other requests meanwhile and afterwards, a worker that dies is replaced, and
// Application values reach every worker.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "server/workers/page_exchange.h"
#include "server/installation/server_config.h"
#include "tests/server/demo_server.h"
#include "tests/server/server_process.h"

namespace velmora::testing {
namespace {

// The page worker processes of the server process `parent`, from their command lines.
// The bytes of a /proc file, or "" when the process went away meanwhile (its reads then fail with
// ESRCH, which a std::ifstream turns into an exception).
std::string ReadProcFile(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

std::set<pid_t> WorkersOf(pid_t parent) {
  std::set<pid_t> pids;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return pids;
  const std::string wanted = std::string("--page-worker") + '\0' + std::to_string(parent) + '\0';
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    std::string cmdline = ReadProcFile("/proc/" + std::string(entry->d_name) + "/cmdline");
    // A process killed but not yet reaped has an empty command line and does not count.
    if (cmdline.find(wanted) != std::string::npos) pids.insert(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return pids;
}

// Whether the process has ended (a zombie waiting to be reaped, or gone).
bool Exited(pid_t pid) {
  std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
}

// Kills the processes from outside and waits (up to ten seconds each) until they have exited, that
// is closed their sockets: a process whose memory is being torn down still holds its files.
void KillAndAwaitExit(const std::set<pid_t>& pids) {
  for (pid_t pid : pids) kill(pid, SIGKILL);
  for (pid_t pid : pids) {
    for (int i = 0; i < 500 && !Exited(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The workers of this test process once `count` of them have started their program (just after the
// server starts, one may still be between its spawn and its exec, listed under the test's name).
std::set<pid_t> StartedWorkers(size_t count, pid_t parent = getpid()) {
  std::set<pid_t> pids = WorkersOf(parent);
  for (int i = 0; i < 500 && pids.size() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pids = WorkersOf(parent);
  }
  return pids;
}

constexpr char kNormalPage[] = "<%@ LANGUAGE=\"JScript\" %><%= \"ok \" + (1 + 1) %>";

class RunawayPages : public DemoServer {
 protected:
  // Short, so that the runaways end soon, yet long enough for a new worker's first page on a busy
  // machine under the sanitizers.
  void Configure(Installation& installation) override { installation.page_time_limit_ms = 1000; }

  void ExpectNormalPageAnswers() {
    auto res = Client().Get("/t/normal.asp");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << Log();
    EXPECT_EQ(res->body, "ok 2");
  }
};

TEST_F(RunawayPages, APageRunningPastItsLimitIsStoppedWhileOtherPagesAreAnswered) {
  WritePage("t/normal.asp", kNormalPage);
  struct Case {
    const char* name;
    const char* script;
  };
  const Case cases[] = {
      {"loop", "while (true) {}"},
      {"nested_loop", "for (;;) { try { while (true) {} } catch (e) {} }"},
      // Backtracks exponentially and allocates next to nothing while it does.
      {"regexp", "var s = ''; for (var i = 0; i < 40; i++) s += 'a'; Response.Write(/^(a+)+$/.test(s + '!'));"},
      {"host_calls", "while (true) { Response.Clear(); }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("t/") + c.name + ".asp";
    WritePage(path, std::string("<%@ LANGUAGE=\"JScript\" %><% ") + c.script + " %>");
    int runaway_status = 0;
    std::thread runaway([&] {
      auto res = Client().Get("/" + path);
      runaway_status = res ? res->status : -1;
    });
    for (int i = 0; i < 5; ++i) ExpectNormalPageAnswers();
    runaway.join();
    EXPECT_EQ(runaway_status, 500);
    ExpectNormalPageAnswers();
  }
  // Stopped by the engine (at an allocation or a host call) or by killing the worker: either way the
  // page's line in the log names the time limit.
  std::istringstream log(Log());
  std::set<std::string> stopped;
  for (std::string line; std::getline(log, line);) {
    if (line.find("the page ran longer than 1.00 seconds") == std::string::npos) continue;
    for (const Case& c : cases) {
      if (line.find(std::string("page /t/") + c.name + ".asp failed") != std::string::npos) stopped.insert(c.name);
    }
  }
  EXPECT_EQ(stopped.size(), std::size(cases)) << Log();
}

TEST_F(RunawayPages, AHundredRunawayPagesLeaveEveryWorkerInService) {
  WritePage("t/normal.asp", kNormalPage);
  WritePage("t/loop.asp", "<%@ LANGUAGE=\"JScript\" %><% while (true) {} %>");
  const std::set<pid_t> before = StartedWorkers(8);
  ASSERT_EQ(before.size(), 8u);

  std::vector<std::thread> clients;
  std::vector<int> statuses(100, 0);
  for (int t = 0; t < 10; ++t) {
    clients.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        auto res = Client().Get("/t/loop.asp");
        statuses[t * 10 + i] = res ? res->status : -1;
      }
    });
  }
  for (std::thread& client : clients) client.join();
  for (int status : statuses) EXPECT_EQ(status, 500);

  // Every stopped worker was replaced before its request was answered: eight new processes serve.
  ExpectNormalPageAnswers();
  const std::set<pid_t> after = StartedWorkers(8);
  EXPECT_EQ(after.size(), 8u);
  for (pid_t pid : after) EXPECT_EQ(before.count(pid), 0u) << "worker " << pid << " was not replaced";
  for (int i = 0; i < 20; ++i) ExpectNormalPageAnswers();
}

TEST_F(RunawayPages, AWorkerKilledFromOutsideIsReplacedWithoutFailingAPage) {
  WritePage("t/normal.asp", kNormalPage);
  ExpectNormalPageAnswers();
  const std::set<pid_t> killed = StartedWorkers(8);
  KillAndAwaitExit(killed);
  // Once they have exited, the next pages find them dead and start new ones.
  for (pid_t pid : killed) ASSERT_TRUE(Exited(pid)) << pid;
  for (int i = 0; i < 20; ++i) ExpectNormalPageAnswers();
  EXPECT_EQ(WorkersOf(getpid()).size(), 1u) << "sequential pages use one worker, started again";
}

// Workers whose program takes longer to start than a page may run: the server program behind a
// shell that first sleeps (a machine busy enough to starve a new process looks the same to the front).
// The sleep does not get the worker's socket, so a worker killed while it sleeps is seen dead at once.
class SlowStartingWorkers : public RunawayPages {
 protected:
  SlowStartingWorkers() : program_dir_(MakeTempDir("velmora-slow-worker")) {
    WriteAll(program_dir_ / "worker.sh", "#!/bin/sh\nsleep 2 3>&-\nexec '" + PageProgram().string() + "' \"$@\"\n");
    std::filesystem::permissions(program_dir_ / "worker.sh", std::filesystem::perms::owner_all);
  }
  ~SlowStartingWorkers() override {
    std::error_code ec;
    std::filesystem::remove_all(program_dir_, ec);
  }
  HttpServerOptions Options() const override { return {.threads = 2, .page_program = program_dir_ / "worker.sh"}; }

 private:
  std::filesystem::path program_dir_;
};

TEST_F(SlowStartingWorkers, APageWaitsForItsWorkerToStartAndItsTimeCountsFromThere) {
  WritePage("t/normal.asp", kNormalPage);
  WritePage("t/loop.asp", "<%@ LANGUAGE=\"JScript\" %><% while (true) {} %>");
  // The workers the server started are still asleep.
  ExpectNormalPageAnswers();
  // A runaway is still stopped at its limit, and the worker that replaces it takes its time to start.
  auto loop = Client().Get("/t/loop.asp");
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->status, 500);
  ExpectNormalPageAnswers();
  // Workers found dead are started again for the page that finds them.
  KillAndAwaitExit(StartedWorkers(2));
  ExpectNormalPageAnswers();
}

class SharedApplication : public DemoServer {};

TEST_F(SharedApplication, ValuesAPageSetsReachPagesOnEveryWorkerAndTheFront) {
  WritePage("t/set.asp",
            "<%@ LANGUAGE=\"JScript\" %><% Application(\"greeting\", \"hello\"); Application(\"n\", 42); %>set");
  // Each reading page holds its worker for a moment, so that eight of them run on eight workers.
  WritePage("t/read.asp",
            "<%@ LANGUAGE=\"JScript\" %><% var end = new Date().getTime() + 300;"
            " while (new Date().getTime() < end) {} %><%= Application(\"greeting\") + \" \" + Application(\"n\") %>");
  auto set = Client().Get("/t/set.asp");
  ASSERT_TRUE(set);
  ASSERT_EQ(set->status, 200);

  std::vector<std::string> bodies(8);
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i) {
    readers.emplace_back([&, i] {
      auto res = Client().Get("/t/read.asp?i=" + std::to_string(i));
      bodies[i] = res ? std::to_string(res->status) + " " + res->body : "no answer";
    });
  }
  for (std::thread& reader : readers) reader.join();
  for (const std::string& body : bodies) EXPECT_EQ(body, "200 hello 42");
  EXPECT_EQ(server().host().application().Get("greeting").TextOrEmpty(), "hello");

  // A value the front sets reaches the workers too.
  server().host().application().Set("greeting", Variant(std::string("changed")));
  auto read = Client().Get("/t/read.asp");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->body, "changed 42");
}

TEST(PageExchange, EveryInstallationSettingReachesTheWorker) {
  Installation in;
  in.web_root = "/srv/a/www";
  in.data_dir = "/srv/a/data";
  in.library_dir = "/usr/lib/velmora";
  in.config_file = "/etc/velmora/velmora.conf";
  in.code_page = CodePage::FromName("UTF-8");
  in.domain = "http://example.test";
  in.listen = "0.0.0.0:80";
  in.session_timeout_minutes = 33;
  in.db_user = "u";
  in.db_password = "p\npw";
  in.max_body_bytes = 12345;
  in.max_header_bytes = 678;
  in.page_time_limit_ms = 4321;
  in.mail = {"s@x.test", "subject", "body\r\n", "mail.test:25", "mu", "mp"};
  in.member_page_progids = {"a.b", "c.d"};
  in.member_workers = 5;
  in.workers_per_member = 2;
  in.member_queue = 7;
  in.member_penalty_stops = 4;
  in.member_penalty_seconds = 90;
  Installation out = DecodeInstallation(EncodeInstallation(in));
  EXPECT_EQ(out.web_root, in.web_root);
  EXPECT_EQ(out.data_dir, in.data_dir);
  EXPECT_EQ(out.library_dir, in.library_dir);
  EXPECT_EQ(out.config_file, in.config_file);
  EXPECT_EQ(out.code_page.name(), "UTF-8");
  EXPECT_EQ(out.domain, in.domain);
  EXPECT_EQ(out.listen, in.listen);
  EXPECT_EQ(out.session_timeout_minutes, 33);
  EXPECT_EQ(out.db_user, "u");
  EXPECT_EQ(out.db_password, "p\npw");
  EXPECT_EQ(out.max_body_bytes, 12345u);
  EXPECT_EQ(out.max_header_bytes, 678u);
  EXPECT_EQ(out.page_time_limit_ms, 4321);
  EXPECT_EQ(out.mail.sender, "s@x.test");
  EXPECT_EQ(out.mail.subject, "subject");
  EXPECT_EQ(out.mail.body, "body\r\n");
  EXPECT_EQ(out.mail.server, "mail.test:25");
  EXPECT_EQ(out.mail.user, "mu");
  EXPECT_EQ(out.mail.password, "mp");
  EXPECT_EQ(out.member_page_progids, in.member_page_progids);
  EXPECT_EQ(out.member_workers, 5);
  EXPECT_EQ(out.workers_per_member, 2);
  EXPECT_EQ(out.member_queue, 7u);
  EXPECT_EQ(out.member_penalty_stops, 4);
  EXPECT_EQ(out.member_penalty_seconds, 90);

  std::string bytes = EncodeInstallation(in);
  EXPECT_THROW(DecodeInstallation(bytes.substr(0, bytes.size() - 1)), Error);
  EXPECT_THROW(DecodeInstallation(bytes + "x"), Error);
  // A reply whose header count is damaged to 2^60 (times 16 bytes a pair: 0 in 64 bits): refused.
  std::string reply = std::string("\xc8\0\0\0\0\0\0\0", 8) + std::string("\0\0\0\0\0\0\0\x10", 8) +
                      std::string(64, '\0');
  EXPECT_THROW(DecodeReply(reply), Error);
}

// SIGTERM ends the server within a few seconds although a page loops, and takes its workers along.
TEST(PageProcessesStop, SigtermStopsTheServerWhileAPageLoops) {
  std::filesystem::path dir = MakeTempDir("velmora-stop-loop");
  InstallDemo(std::filesystem::path(VELMORA_SOURCE_DIR) / "demo", dir / "inst");
  {
    std::ofstream conf(dir / "inst" / "velmora.conf", std::ios::app);
    conf << "\npage_time_limit_ms = 600000\n";
  }
  WriteAll(dir / "inst" / "www" / "t" / "loop.asp", "<%@ LANGUAGE=\"JScript\" %><% while (true) {} %>");
  Child server = Start({"--root", (dir / "inst").string(), "--listen", "127.0.0.1:0"});
  int port = ServingPort(server);
  ASSERT_NE(port, 0);
  // As many workers as the default number of page workers.
  const size_t workers = static_cast<size_t>(DefaultPageWorkers());
  EXPECT_EQ(StartedWorkers(workers, server.pid).size(), workers);

  int status = 0;
  std::thread looping([&] {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60, 0);
    auto res = client.Get("/t/loop.asp");
    status = res ? res->status : -1;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(server.pid, SIGTERM), 0);
  EXPECT_EQ(Wait(server), 0);
  const auto took = std::chrono::steady_clock::now() - signalled;
  looping.join();
  // The drain gives pages 3 s before their workers are killed; far below the page's own limit.
  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_EQ(status, 500);
  EXPECT_TRUE(WorkersOf(server.pid).empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora::testing
