// Two velmora-server processes on one PostgreSQL database and one web root, as behind a load
// balancer: a session begun on one host continues on the other and survives a restart, a site
// generated through one host is served by the other, and bookings sent to both at once keep the
// ledger exact.
#include <signal.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/database/connection.h"
#include "platform/money.h"
#include "tests/server/demo_server.h"
#include "tests/server/server_process.h"
#include "tests/support/postgres_server.h"

namespace velmora::testing {
namespace {

const httplib::Headers kNoHeaders;

// Gives each test a fresh database and a temporary folder with the demo installed, and two server
// processes started from the same configuration file. Tests reach the hosts by index, 0 or 1, and
// look into the database directly through db_.
class TwoHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    pg_ = PostgresServer::Get();
    // The skip leaves SetUp() at once, but TearDown() still runs, so it has to cope with hosts
    // never started, an empty dir_ and a null pg_.
    if (pg_ == nullptr) GTEST_SKIP() << "no PostgreSQL server: " << PostgresServer::SkipReason();
    database_ = pg_->NewEmptyDatabase();
    dir_ = MakeTempDir("velmora-two-hosts");
    // Must come before the hosts start, since they run from this installation and its database.
    // The installer takes the database as a URL, while db_ takes a connection string.
    InstallDemo(std::filesystem::path(VELMORA_SOURCE_DIR) / "demo", dir_ / "inst", {}, pg_->Url(database_));
    db_.Open(pg_->ConnectionString(database_));
    hosts_[0] = StartHost();
    hosts_[1] = StartHost();
  }
  void TearDown() override {
    // The hosts and db_ let go of the database before it is dropped, and the folder goes last
    // because the hosts run from it.
    for (Host& h : hosts_) StopHost(h);
    db_.Close();
    if (pg_ != nullptr) pg_->DropDatabase(database_);
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  struct Host {
    Child process;
    int port = 0;
  };
  // Both hosts listen on port 0, so the system picks a free port for each and they cannot collide;
  // ServingPort() tells which one it was. The check is an EXPECT because gtest's ASSERT macros
  // need a function that returns void.
  Host StartHost() {
    Host h;
    h.process = Start({"--config", (dir_ / "inst" / "velmora.conf").string(), "--listen", "127.0.0.1:0",
                       "--library-dir", (std::filesystem::path(VELMORA_BINARY_DIR) / "lib").string()});
    h.port = ServingPort(h.process);
    EXPECT_NE(h.port, 0) << "the host did not start";
    return h;
  }
  void StopHost(Host& h) {
    // kill() with pid 0 signals the whole process group and with -1 every process it may reach, so
    // a host that is not running must never get that far. Setting pid to -1 below marks the host
    // as stopped.
    if (h.process.pid <= 0) return;
    kill(h.process.pid, SIGTERM);
    // SIGTERM has to end in an orderly exit with code 0, so each test also checks the shutdown.
    EXPECT_EQ(Wait(h.process), 0);
    h.process.pid = -1;
  }
  // Each call makes a new client for the host's current port, so nothing carries over between
  // requests: the session cookie is passed by hand, and a restarted host is found on its new port.
  httplib::Client Client(int host) {
    httplib::Client c("127.0.0.1", hosts_[host].port);
    c.set_read_timeout(60, 0);
    return c;
  }
  // A successful login answers with a redirect. Name and password go into the form unescaped, so
  // they must be plain letters and digits.
  std::string LogIn(int host, const std::string& name, const std::string& password) {
    auto res = Client(host).Post("/Login.asp", "username=" + name + "&password=" + password,
                                 "application/x-www-form-urlencoded");
    EXPECT_TRUE(res);
    if (!res) return "";
    EXPECT_EQ(res->status, 302);
    return SessionCookieOf(res);
  }
  httplib::Result Get(int host, const std::string& path, const std::string& cookie) {
    return Client(host).Get(path, {{"Cookie", cookie}});
  }
  httplib::Result Post(int host, const std::string& path, const std::string& cookie, const std::string& body) {
    return Client(host).Post(path, {{"Cookie", cookie}}, body, "application/x-www-form-urlencoded");
  }
  Money Balance(const std::string& name) {
    return db_.Scalar("select m_money from member where m_name=?", {Variant(name)}).ToCurrency();
  }

  // Not owned: PostgresServer keeps its single instance itself. Null when the tests are skipped.
  PostgresServer* pg_ = nullptr;
  std::string database_;
  std::filesystem::path dir_;
  // Built without a target, because the database's name is known only in SetUp(), which opens it.
  Connection db_{DatabaseConfig{}};
  Host hosts_[2];
};

TEST_F(TwoHosts, ASessionMovesBetweenHostsAndSurvivesARestart) {
  const std::string anna = LogIn(0, "anna", "anna123");
  ASSERT_FALSE(anna.empty());
  // Host 1 comes first because it never saw the login; it can know the session only through what
  // the hosts share.
  for (int host : {1, 0, 1}) {
    SCOPED_TRACE(host);
    auto home = Get(host, "/index.asp", anna);
    ASSERT_TRUE(home);
    EXPECT_EQ(home->status, 200) << "still logged in";
    EXPECT_NE(home->body.find("id=\"term-end\""), std::string::npos) << home->body;
  }

  StopHost(hosts_[1]);
  hosts_[1] = StartHost();
  auto home = Get(1, "/index.asp", anna);
  ASSERT_TRUE(home);
  EXPECT_EQ(home->status, 200);
  EXPECT_NE(home->body.find("id=\"term-end\""), std::string::npos) << "the restarted host knows the session";

  // A logout on one host ends the session on the other.
  Get(0, "/logout.asp", anna);
  auto after = Get(1, "/index.asp", anna);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body.find("id=\"term-end\""), std::string::npos);
}

TEST_F(TwoHosts, ASiteGeneratedThroughOneHostIsServedByTheOther) {
  const std::filesystem::path page = dir_ / "inst" / "www" / "Home" / "anna" / "index.asp";
  std::error_code ec;
  // Removes a page that may already be there, so the one found below must come from this request.
  // A missing file is fine, hence the ignored error code.
  std::filesystem::remove(page, ec);
  const std::string anna = LogIn(0, "anna", "anna123");
  auto form = Get(0, "/CreateWebSite.asp", anna);
  ASSERT_TRUE(form);
  auto generated = Post(0, "/CreateWebSite.asp", anna, "go=1&c=1&js=1&csrf_token=" + TokenIn(form->body));
  ASSERT_TRUE(generated);
  EXPECT_EQ(generated->status, 200);
  ASSERT_TRUE(std::filesystem::exists(page));
  // Sent without a cookie, as a visitor would, to the host that did not generate the page.
  auto site = Client(1).Get("/Home/anna/index.asp");
  ASSERT_TRUE(site);
  EXPECT_EQ(site->status, 200);
}

TEST_F(TwoHosts, BookingsSentToBothHostsAtOnceKeepTheLedgerExact) {
  const std::string agent = LogIn(0, "agent1", "agent123");
  // The session began on host 0 and the form comes from host 1; its token must then be accepted by
  // both.
  auto form = Get(1, "/Admin_bankadd.asp", agent);
  ASSERT_TRUE(form);
  const std::string token = TokenIn(form->body);
  ASSERT_FALSE(token.empty());
  const int64_t anna_id = db_.Scalar("select id from member where m_name='anna'").ToLong();
  const Money agent_before = Balance("agent1");
  const Money total_before = db_.Scalar("select sum(m_money) from member").ToCurrency();
  const int64_t rows_before = db_.Scalar("select count(*) from bank").ToLong();
  ASSERT_GT(agent_before, Money());

  // Each deposit moves an eighth of the agent's balance to anna: sixteen sent at once, at most eight
  // can be covered.
  const int64_t whole = agent_before.units() / Money::kScale / 8 + 1;
  const Money amount = Money::FromWhole(whole);
  // selType 入账 (a deposit) in the panel's code page.
  const std::string body = "selMember=" + std::to_string(anna_id) + "&selType=%C8%EB%D5%CB&txtMoney=" +
                           std::to_string(whole) + "&txtNote=parallel&csrf_token=" + token;
  std::vector<std::thread> senders;
  // Sized before the threads start, so each one writes its own element without a lock. The -1 for
  // a missing answer fails the status check after the join.
  std::vector<int> statuses(16, 0);
  for (int i = 0; i < 16; ++i) {
    senders.emplace_back([&, i] {
      auto res = Post(i % 2, "/Admin_bankadd.asp?action=save", agent, body);
      statuses[i] = res ? res->status : -1;
    });
  }
  for (std::thread& t : senders) t.join();
  for (int status : statuses) EXPECT_TRUE(status == 200 || status == 302) << status;

  // The statuses do not tell which deposits went through, so the number comes from the ledger,
  // where each deposit adds two rows.
  const int64_t deposits = (db_.Scalar("select count(*) from bank").ToLong() - rows_before) / 2;
  EXPECT_GT(deposits, 0);
  EXPECT_LE(deposits, 8);
  EXPECT_GE(Balance("agent1"), Money()) << "never below zero";
  EXPECT_EQ(Balance("agent1"), agent_before - amount * deposits);
  EXPECT_EQ(db_.Scalar("select sum(m_money) from member").ToCurrency(), total_before)
      << "a deposit moves money, it makes none";
  // Catches a half-written booking that the division above would hide: 13 new rows give 6
  // deposits, and 6 * 2 = 12 is not 13.
  EXPECT_EQ(db_.Scalar("select count(*) from bank where b_note like 'parallel%'").ToLong(), deposits * 2);
}

}  // namespace
}  // namespace velmora::testing
