// The service manager's side of the notify protocol, played by the test: a real datagram socket
// named in NOTIFY_SOCKET for a velmora-server process. READY=1 comes once the port answers, WATCHDOG=1
// pings come while the loops answer, STOPPING=1 on SIGTERM. The same process writes its log as JSON
// (log_format = json): every line parses.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <boost/asio/post.hpp>

#include <future>

#include "server/http/event_loops.h"
#include "server/http/loop_watchdog.h"
#include "server/log/request_log.h"
#include "server/log/service_notify.h"
#include "tests/server/demo_server.h"
#include "tests/server/server_process.h"

namespace velmora::testing {
namespace {

// The service manager's notify socket: a bound datagram socket in a temporary folder.
class NotifySocket {
 public:
  explicit NotifySocket(const std::filesystem::path& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ADD_FAILURE() << "bind " << path;
  }
  ~NotifySocket() { close(fd_); }

  // The next datagram, or "" when none comes within the time.
  std::string Next(std::chrono::milliseconds within = std::chrono::seconds(30)) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(within.count())) <= 0) return "";
    char buffer[4096];
    ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
  }
  // The next datagram that holds the line, skipping others (the watchdog's pings); "" when none comes.
  std::string NextWith(const std::string& line) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
      std::string message = Next(std::chrono::seconds(30));
      if (message.empty()) return "";
      std::istringstream lines(message);
      for (std::string l; std::getline(lines, l);) {
        if (l == line) return message;
      }
    }
    return "";
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

class ServiceNotify : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir("velmora-notify-test"); }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
};

TEST_F(ServiceNotify, ReadyAfterThePortAnswersWatchdogPingsStoppingAndAJsonLog) {
  const std::filesystem::path inst = dir_ / "demo";
  ASSERT_EQ(RunProgram({"--init-demo", inst.string()}), 0);
  {
    std::ofstream conf(inst / "velmora.conf", std::ios::app);
    conf << "\nlog_format = json\n";
  }
  NotifySocket notify(dir_ / "notify.sock");
  setenv("NOTIFY_SOCKET", (dir_ / "notify.sock").c_str(), 1);
  setenv("WATCHDOG_USEC", "300000", 1);
  Child server = Start({"--root", inst.string(), "--listen", "127.0.0.1:0", "--log", (dir_ / "server.log").string()});
  unsetenv("NOTIFY_SOCKET");
  unsetenv("WATCHDOG_USEC");
  const int port = ServingPort(server);
  ASSERT_GT(port, 0);

  // The first message is READY=1, and the port answers when it arrives.
  const std::string ready = notify.Next();
  EXPECT_NE(ready.find("READY=1"), std::string::npos) << ready;
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  auto health = client.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);

  // Pings while the loops answer, at least every half of WATCHDOG_USEC.
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(notify.Next(std::chrono::seconds(5)), "WATCHDOG=1");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  }
  auto page = client.Get("/error.asp?msg=hello");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // A target whose bytes are not UTF-8 still makes a JSON line.
  EXPECT_EQ(client.Get("/t/\xB9\xFE.txt")->status, 404);

  kill(server.pid, SIGTERM);
  EXPECT_NE(notify.NextWith("STOPPING=1"), "");
  EXPECT_EQ(Wait(server), 0);

  std::istringstream lines(ReadAll(dir_ / "server.log"));
  int requests = 0;
  bool stopped = false;
  for (std::string line; std::getline(lines, line);) {
    nlohmann::json entry;
    ASSERT_NO_THROW(entry = nlohmann::json::parse(line)) << line;
    ASSERT_TRUE(entry.contains("time") && entry.contains("kind")) << line;
    if (entry["kind"] == "request") {
      ++requests;
      EXPECT_TRUE(entry["status"].is_number_integer()) << line;
      EXPECT_TRUE(entry["micros"].is_number_integer()) << line;
      if (entry["target"] == "/error.asp?msg=hello") {
        EXPECT_EQ(entry["status"], 200);
        EXPECT_EQ(entry["method"], "GET");
        EXPECT_EQ(entry["remote_addr"], "127.0.0.1");
        EXPECT_TRUE(entry["user"].is_null());
      }
    } else {
      ASSERT_TRUE(entry["message"].is_string()) << line;
      if (entry["message"] == "stopped") stopped = true;
    }
  }
  EXPECT_EQ(requests, 3);
  EXPECT_TRUE(stopped);
}

TEST_F(ServiceNotify, AStuckLoopStopsThePingsUntilItAnswersAgain) {
  NotifySocket notify(dir_ / "notify.sock");
  const ServiceNotifier notifier((dir_ / "notify.sock").string(), std::chrono::milliseconds(150));
  EventLoops loops(3);
  loops.Start();
  LoopWatchdog watchdog(loops, notifier);
  watchdog.Start();
  EXPECT_EQ(notify.Next(std::chrono::seconds(5)), "WATCHDOG=1");

  std::promise<void> release;
  boost::asio::post(loops.At(2), [answer = release.get_future().share()] { answer.wait(); });
  // A ping already on its way may still come; then none while the loop is stuck.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  while (!notify.Next(std::chrono::milliseconds(0)).empty()) {
  }
  EXPECT_EQ(notify.Next(std::chrono::milliseconds(600)), "");
  release.set_value();
  EXPECT_EQ(notify.Next(std::chrono::seconds(5)), "WATCHDOG=1");
  watchdog.Stop();
  loops.Stop();
}

TEST(ServiceNotifier, WithoutASocketItTellsNobodyAndAWatchdogForAnotherProcessIsNotOurs) {
  EXPECT_FALSE(ServiceNotifier().Notify("READY=1"));
  setenv("NOTIFY_SOCKET", "@velmora-test-nobody-listens", 1);
  setenv("WATCHDOG_USEC", "1000000", 1);
  setenv("WATCHDOG_PID", std::to_string(getpid() + 1).c_str(), 1);
  const ServiceNotifier notifier = ServiceNotifier::FromEnvironment();
  EXPECT_TRUE(notifier.enabled());
  EXPECT_EQ(notifier.watchdog_interval().count(), 0);
  // Taken out of the environment, so that the page worker processes never notify.
  EXPECT_EQ(std::getenv("NOTIFY_SOCKET"), nullptr);
  EXPECT_EQ(std::getenv("WATCHDOG_PID"), nullptr);
  setenv("WATCHDOG_USEC", "1000000", 1);
  EXPECT_EQ(ServiceNotifier::FromEnvironment().watchdog_interval(), std::chrono::microseconds(500000));
}

TEST(RequestLogJson, EveryLineIsOneObjectWhateverTheBytes) {
  const std::filesystem::path dir = MakeTempDir("velmora-json-log");
  {
    RequestLog log(dir / "log", LogFormat::kJson);
    log.Request({"::1", "GET", "/a\"b\\c\x01?\xFF\xC3\xA4", 404, 12, 99, "anna"});
    log.Error("line one\nline two \xE4\xB8\xAD\xED\xA0\x80");
    log.Info("");
  }
  std::istringstream lines(ReadAll(dir / "log"));
  std::vector<nlohmann::json> entries;
  for (std::string line; std::getline(lines, line);) {
    ASSERT_NO_THROW(entries.push_back(nlohmann::json::parse(line))) << line;
  }
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0]["target"], "/a\"b\\c\x01?\\xFF\xC3\xA4");
  EXPECT_EQ(entries[0]["user"], "anna");
  EXPECT_EQ(entries[0]["bytes"], 12);
  EXPECT_EQ(entries[1]["kind"], "error");
  EXPECT_EQ(entries[1]["message"], "line one\nline two \xE4\xB8\xAD\\xED\\xA0\\x80");
  EXPECT_EQ(entries[2]["message"], "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora::testing
