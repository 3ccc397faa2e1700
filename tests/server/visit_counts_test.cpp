// The mobile home page's visits, kept by each host and written in batches: what a visitor sees
// counts its own visit and never goes back on a host, across batches and with two hosts on one
// database; a stop writes every visit, a crash loses at most the last interval's.
#include <signal.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/database/connection.h"
#include "tests/server/demo_server.h"
#include "tests/server/server_process.h"
#include "tests/support/postgres_server.h"

namespace velmora::testing {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kHome = "/wap/index.asp?userid=3&username=anna&siteid=1";

// The count a mobile home page shows ("<p>访问量：42</p>"), or -1.
int64_t ShownCount(const httplib::Result& res) {
  if (!res || res->status != 200) return -1;
  const std::string marker = "<p>访问量：";
  size_t at = res->body.find(marker);
  if (at == std::string::npos) return -1;
  return std::stoll(res->body.substr(at + marker.size()));
}

void AppendSetting(const std::filesystem::path& conf, const std::string& line) {
  std::ofstream out(conf, std::ios::app);
  out << "\n" << line << "\n";
}

httplib::Client ClientOf(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  return client;
}

// Two velmora-server processes on one PostgreSQL database, each keeping its own visits.
class VisitsOnTwoHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    pg_ = PostgresServer::Get();
    if (pg_ == nullptr) GTEST_SKIP() << "no PostgreSQL server: " << PostgresServer::SkipReason();
    database_ = pg_->NewEmptyDatabase();
    dir_ = MakeTempDir("velmora-visits-two-hosts");
    InstallDemo(std::filesystem::path(VELMORA_SOURCE_DIR) / "demo", dir_ / "inst", {}, pg_->Url(database_));
    db_.Open(pg_->ConnectionString(database_));
    for (int i = 0; i < 2; ++i) {
      hosts_[i] = Start({"--config", (dir_ / "inst" / "velmora.conf").string(), "--listen", "127.0.0.1:0",
                         "--library-dir", (std::filesystem::path(VELMORA_BINARY_DIR) / "lib").string()});
      ports_[i] = ServingPort(hosts_[i]);
      ASSERT_NE(ports_[i], 0) << "host " << i << " did not start";
    }
  }
  void TearDown() override {
    for (Child& host : hosts_) Stop(host);
    db_.Close();
    if (pg_ != nullptr) pg_->DropDatabase(database_);
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  void Stop(Child& host) {
    if (host.pid <= 0) return;
    kill(host.pid, SIGTERM);
    EXPECT_EQ(Wait(host), 0);
    host.pid = -1;
  }
  int64_t Stored() { return db_.Scalar("select counter from wap_setting where userid=3").ToLong(); }

  PostgresServer* pg_ = nullptr;
  std::string database_;
  std::filesystem::path dir_;
  Connection db_{DatabaseConfig{}};
  Child hosts_[2];
  int ports_[2] = {0, 0};
};

TEST_F(VisitsOnTwoHosts, EachHostShowsTheVisitCountedAndNeverLessAndTheDatabaseGetsEveryVisit) {
  const int64_t before = Stored();
  // Visitors on both hosts at once, and one visitor who goes from host to host in steps that span
  // several batches: what each host shows counts the visit (more than it showed before) and is at
  // least the count stored an interval ago (other hosts' visits arrive with their next flush), plus
  // the visit.
  std::atomic<bool> stop{false};
  std::atomic<int> others{0};
  std::vector<std::thread> crowd;
  for (int i = 0; i < 4; ++i) {
    crowd.emplace_back([&, i] {
      httplib::Client client = ClientOf(ports_[i % 2]);
      while (!stop) {
        if (ShownCount(client.Get(kHome)) > 0) ++others;
      }
    });
  }
  int64_t last_shown[2] = {0, 0};
  std::vector<std::pair<Clock::time_point, int64_t>> stored;  // the stored count, read before each visit
  int visits = 0;
  const auto end = Clock::now() + std::chrono::milliseconds(1500);
  for (int step = 0; Clock::now() < end; ++step) {
    const int host = step % 2;
    stored.emplace_back(Clock::now(), Stored());
    const int64_t shown = ShownCount(ClientOf(ports_[host]).Get(kHome));
    ++visits;
    ASSERT_GT(shown, 0);
    const auto lag_ago = Clock::now() - std::chrono::milliseconds(100 + 150);
    int64_t stored_then = before;
    for (const auto& [when, count] : stored) {
      if (when <= lag_ago) stored_then = count;
    }
    EXPECT_GE(shown, stored_then + 1) << "host " << host << " at step " << step;
    EXPECT_GT(shown, last_shown[host]) << "host " << host << " at step " << step;
    last_shown[host] = shown;
    std::this_thread::sleep_for(std::chrono::milliseconds(step % 3 == 0 ? 130 : 7));
  }
  stop = true;
  for (std::thread& t : crowd) t.join();
  EXPECT_GT(visits, 10);
  // The other host's visits reach the database within an interval, and so this host's page.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GE(ShownCount(ClientOf(ports_[0]).Get(kHome)), before + visits + others.load() + 1);
  ++visits;
  for (Child& host : hosts_) Stop(host);
  EXPECT_EQ(Stored(), before + visits + others.load()) << "every visit written once";
}

// A velmora-server process on the demo's SQLite database.
class VisitsOnOneHost : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("velmora-visits");
    InstallDemo(std::filesystem::path(VELMORA_SOURCE_DIR) / "demo", dir_ / "inst");
    conf_ = dir_ / "inst" / "velmora.conf";
  }
  void TearDown() override {
    if (host_.pid > 0) {
      kill(host_.pid, SIGKILL);
      Wait(host_);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  int StartHost() {
    host_ = Start({"--config", conf_.string(), "--listen", "127.0.0.1:0", "--library-dir",
                   (std::filesystem::path(VELMORA_BINARY_DIR) / "lib").string()});
    return ServingPort(host_);
  }
  int64_t Stored() {
    Installation inst = Installation::Load(conf_);
    Connection db(DatabaseConfig{inst.data_dir, inst.db_user, inst.db_password});
    db.Open("driver={SQL Server};server=sqlite;uid=" + inst.db_user + ";pwd=" + inst.db_password +
            ";database=velmora");
    return db.Scalar("select counter from wap_setting where userid=3").ToLong();
  }

  // Visitors (4 at once) until `until`; returns when each answer came, in order.
  std::vector<Clock::time_point> Visit(int port, Clock::time_point until) {
    std::mutex mutex;
    std::vector<Clock::time_point> answered;
    std::vector<std::thread> visitors;
    for (int i = 0; i < 4; ++i) {
      visitors.emplace_back([&] {
        httplib::Client client = ClientOf(port);
        while (Clock::now() < until) {
          if (ShownCount(client.Get(kHome)) <= 0) continue;
          std::lock_guard lock(mutex);
          answered.push_back(Clock::now());
        }
      });
    }
    for (std::thread& t : visitors) t.join();
    std::sort(answered.begin(), answered.end());
    return answered;
  }

  std::filesystem::path dir_;
  std::filesystem::path conf_;
  Child host_;
};

TEST_F(VisitsOnOneHost, ACrashLosesAtMostTheVisitsOfTheLastIntervalAndAStopNone) {
  AppendSetting(conf_, "visit_flush_ms = 100");
  const int64_t before = Stored();
  int port = StartHost();
  ASSERT_NE(port, 0);
  std::vector<Clock::time_point> answered = Visit(port, Clock::now() + std::chrono::milliseconds(700));
  const Clock::time_point killed = Clock::now();
  kill(host_.pid, SIGKILL);
  Wait(host_);
  host_.pid = -1;
  ASSERT_GT(answered.size(), 50u);
  const int64_t lost = before + static_cast<int64_t>(answered.size()) - Stored();
  // Visits answered since the last flush began are lost; flushes begin at least every 100 ms (the
  // margin covers the flush's own statement on a busy machine).
  const auto interval_ago = killed - std::chrono::milliseconds(100 + 50);
  const int64_t last_interval = answered.end() - std::lower_bound(answered.begin(), answered.end(), interval_ago);
  EXPECT_GE(lost, 0);
  EXPECT_LE(lost, last_interval) << answered.size() << " answered";

  // A stop with SIGTERM writes every visit first.
  const int64_t restarted = Stored();
  port = StartHost();
  ASSERT_NE(port, 0);
  answered = Visit(port, Clock::now() + std::chrono::milliseconds(300));
  kill(host_.pid, SIGTERM);
  EXPECT_EQ(Wait(host_), 0);
  host_.pid = -1;
  EXPECT_EQ(Stored(), restarted + static_cast<int64_t>(answered.size()));
}

TEST_F(VisitsOnOneHost, APageShowsItsOwnVisitAcrossBatchesAndTheCountNeverGoesBack) {
  AppendSetting(conf_, "visit_flush_ms = 20");
  const int port = StartHost();
  ASSERT_NE(port, 0);
  std::atomic<bool> stop{false};
  std::vector<std::thread> crowd;
  for (int i = 0; i < 3; ++i) {
    crowd.emplace_back([&] {
      httplib::Client client = ClientOf(port);
      while (!stop) client.Get(kHome);
    });
  }
  httplib::Client client = ClientOf(port);
  int64_t last = 0;
  for (int i = 0; i < 200; ++i) {
    const int64_t stored = Stored();
    const int64_t shown = ShownCount(client.Get(kHome));
    ASSERT_GE(shown, stored + 1) << "visit " << i;
    ASSERT_GT(shown, last) << "visit " << i;
    last = shown;
    if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  stop = true;
  for (std::thread& t : crowd) t.join();
}

}  // namespace
}  // namespace velmora::testing
