// Certificates ordered from a real ACME server: Debian's pebble, with pebble-challtestsrv as its
// resolver (every test name is 127.0.0.1, one is pointed elsewhere), both started on free loopback
// ports and stopped after the test. pebble checks HTTP-01 on the server's plain port.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/code_page.h"
#include "platform/database/connection.h"
#include "platform/site_names_changed.h"
#include "server/certificates/certificate_orders.h"
#include "server/installation/demo_installer.h"
#include "server/installation/site_connection.h"
#include "server/host/http_server.h"
#include "server/log/request_log.h"
#include "server/tls/tls_front.h"
#include "tests/server/demo_server.h"
#include "tests/server/tls_test_support.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// Binding with sin_port left at 0 makes the kernel choose an unused port, and getsockname reads
// back which one. The socket is closed before the number is returned, so nothing holds the port
// until the caller's program binds it.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  close(fd);
  return ntohs(addr.sin_port);
}

// Probes by making a real TCP connection, so it is true only once some process listens on the
// loopback port. StartAll polls it to learn when a spawned program is ready.
bool Listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// The parent returns at once with the child's pid and must later signal and reap it, as TearDown
// does. A program that cannot be started is not reported here: it shows as a port that never
// listens.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& log) {
  pid_t pid = fork();
  if (pid == 0) {
    // Set in the child only, so the test process keeps its own environment. They turn off pebble's
    // random waits, nonce refusals and reuse of earlier authorizations, which would make runs
    // differ from each other.
    setenv("PEBBLE_VA_NOSLEEP", "1", 1);
    setenv("PEBBLE_WFE_NONCEREJECT", "0", 1);
    setenv("PEBBLE_AUTHZREUSE", "0", 1);
    FILE* out = fopen(log.c_str(), "w");
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(out), STDERR_FILENO);
    std::vector<char*> argv;
    // execvp wants writable char pointers and a null at the end, so argv points into this copy,
    // which must stay alive and unchanged until the call.
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp failed. _exit ends the child without running the exit handlers or
    // flushing the buffers it inherited from the test process.
    _exit(127);
  }
  return pid;
}

// libcurl may call this several times for one body, so it appends. Returning anything but the full
// byte count would make libcurl abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// An HTTPS or HTTP GET or POST with libcurl, trusting ca_file.
std::string Fetch(const std::string& url, const std::string& ca_file, const std::string* post = nullptr) {
  // The transfer's result is not reported: after a failure the caller gets whatever part of the
  // body had arrived, possibly nothing.
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  // libcurl keeps only the pointer to the POST data, so the string must outlive curl_easy_perform.
  // Setting it also turns the request from a GET into a POST.
  if (post) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post->c_str());
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return body;
}

bool PebbleInstalled() { return fs::exists("/usr/bin/pebble") && fs::exists("/usr/bin/pebble-challtestsrv"); }

// SetUp only prepares the folder and the settings. Each test may then change installation_ or
// place files, and must call StartAll itself before using the server, since the settings are
// handed over there.
class AcmeOrdersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves SetUp here and the test body does not run, but TearDown still does, with dir_
    // empty, no server and both pids at -1.
    if (!PebbleInstalled()) GTEST_SKIP() << "pebble is not installed (scripts/install-deps.sh installs it)";
    // The process id keeps test processes running side by side apart. Tests within one process
    // share the path, so leftovers are removed first.
    dir_ = fs::temp_directory_path() / ("velmora-acme-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "www");
    std::ofstream(dir_ / "www" / "index.html") << "served by name";
    // pebble's own HTTPS certificate, from a root the server is told to trust.
    TestPem api = api_ca_.Issue({"localhost"}, 30 * 86400L);
    std::ofstream(dir_ / "api.crt") << api.chain;
    std::ofstream(dir_ / "api.key") << api.key;
    std::ofstream(dir_ / "api-root.pem") << api_ca_.pem();

    installation_.web_root = dir_ / "www";
    installation_.data_dir = dir_ / "data";
    installation_.library_dir = fs::path(VELMORA_BINARY_DIR) / "lib";
    // On a loaded machine orders that time out are tried again one second later, often enough to
    // reach the hourly bound of a real installation before pebble has answered: these tests are not
    // about that bound.
    installation_.acme_orders_per_hour = 1000;
    fs::create_directories(installation_.data_dir);
    log_ = std::make_unique<RequestLog>(dir_ / "server.log");
  }

  // Starts the server (plain and TLS), then pebble pointing its HTTP-01 checks at the plain port.
  void StartAll(std::vector<std::string> names) {
    // Set before the server is built, because its certificate_names callback reads this member.
    names_ = std::move(names);
    // The two sides need each other's ports: the server is given pebble's directory address, and
    // pebble's configuration names the server's plain port. So pebble's ports are picked first,
    // the server is bound next, and pebble starts last.
    const int dns = FreePort();
    const int api = FreePort();
    challtest_management_ = FreePort();
    management_ = FreePort();
    installation_.acme_directory = "https://localhost:" + std::to_string(api) + "/dir";
    installation_.acme_ca_file = dir_ / "api-root.pem";
    installation_.acme_email = "ops@velmora.test";
    server_ = std::make_unique<HttpServer>(
        installation_, *log_,
        HttpServerOptions{.threads = 1,
                          .page_program = {},
                          .certificate_names = [this] { return names_; },
                          .certificate_check_interval = std::chrono::milliseconds(300),
                          .certificate_first_retry = std::chrono::seconds(1)});
    // Port 0 lets the system choose, and Bind returns the actual port, which goes into pebble.json
    // below as httpPort.
    const int plain = server_->Bind({"127.0.0.1", 0});
    plain_port_ = plain;
    tls_port_ = server_->BindTls({"127.0.0.1", 0});
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before pebble is spawned to read it.
    std::ofstream(dir_ / "pebble.json")
        << R"({"pebble": {"listenAddress": "127.0.0.1:)" << api << R"(", "managementListenAddress": "127.0.0.1:)"
        << management_ << R"(", "certificate": ")" << (dir_ / "api.crt").string() << R"(", "privateKey": ")"
        << (dir_ / "api.key").string() << R"(", "httpPort": )" << plain << R"(, "tlsPort": )" << FreePort()
        << R"(, "ocspResponderURL": "", "externalAccountBindingRequired": false}})";
    challtest_ = Spawn({"pebble-challtestsrv", "-dns01", "127.0.0.1:" + std::to_string(dns), "-http01", "",
                        "-https01", "", "-tlsalpn01", "", "-management",
                        "127.0.0.1:" + std::to_string(challtest_management_), "-defaultIPv4", "127.0.0.1",
                        "-defaultIPv6", ""},
                       dir_ / "challtestsrv.log");
    // Waits at most 200 times 50 ms, about 10 seconds, because the address record below can be
    // added only once the management port answers.
    for (int i = 0; i < 200 && !Listening(challtest_management_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A name whose address is another one: the check cannot reach this server.
    std::string bad = R"({"host": "elsewhere.velmora.test.", "addresses": ["127.0.0.2"]})";
    Fetch("http://127.0.0.1:" + std::to_string(challtest_management_) + "/add-a", "", &bad);
    pebble_ = Spawn({"pebble", "-config", (dir_ / "pebble.json").string(), "-dnsserver",
                     "127.0.0.1:" + std::to_string(dns)},
                    dir_ / "pebble.log");
    for (int i = 0; i < 200 && !Listening(api); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A failed assertion here leaves StartAll only; the calling test goes on to its next
    // statement.
    ASSERT_TRUE(Listening(api)) << "pebble did not start";
    server_->ServeInBackground();
  }

  // The server stops first, while pebble still runs. The helpers are then ended and reaped before
  // the folder holding their logs and configuration is removed.
  void TearDown() override {
    if (server_) server_->Stop();
    for (pid_t pid : {pebble_, challtest_}) {
      // A pid of -1 means never started or a failed fork. Passing it to kill would signal every
      // process this user may signal.
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Waits until the name's state is `state` (or a minute passes); returns the state.
  CertificateState WaitFor(const std::string& name, const std::string& state) {
    // Holds the last state seen for the name, and stays default-built if the name never appears.
    // On a time-out that is what is returned, so callers must check the state themselves.
    CertificateState found;
    for (int i = 0; i < 600; ++i) {
      for (const CertificateState& s : server_->certificate_orders()->States()) {
        if (s.name == name) found = s;
      }
      // For "valid" the stored state is not enough: the TLS front must also cover the name, or a
      // handshake made right afterwards could still miss the new certificate.
      if (found.state == state && (state != "valid" || server_->tls()->Covers(name))) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return found;
  }

  // pebble makes a new issuing root at each start, so it has to be fetched from the running
  // process. The fetch itself is checked against api-root.pem, a different root.
  std::string PebbleRoot() {
    return Fetch("https://localhost:" + std::to_string(management_) + "/roots/0", (dir_ / "api-root.pem").string());
  }

  // Connects to the TLS port directly and sends the name both as SNI and as Host, so no name
  // lookup is involved. The caller frees the session in the result.
  TlsResult Get(const std::string& name) {
    return TlsGet(tls_port_, {.sni = name, .ca_pem = PebbleRoot()},
                  "GET /index.html HTTP/1.1\r\nHost: " + name + "\r\nConnection: close\r\n\r\n");
  }

  // Signs only pebble's own HTTPS certificate; the ordered certificates come from pebble's root.
  TestCa api_ca_;
  fs::path dir_;
  Installation installation_;
  std::unique_ptr<RequestLog> log_;
  // Built with *log_ and declared after it, so it is destroyed before the log.
  std::unique_ptr<HttpServer> server_;
  std::vector<std::string> names_;
  pid_t pebble_ = -1;
  pid_t challtest_ = -1;
  int management_ = 0;
  int challtest_management_ = 0;
  int tls_port_ = 0;
  int plain_port_ = 0;
};

TEST_F(AcmeOrdersTest, OrdersACertificateForEachNameAndServesItByName) {
  StartAll({"one.velmora.test", "two.velmora.test"});
  for (const std::string name : {"one.velmora.test", "two.velmora.test"}) {
    CertificateState state = WaitFor(name, "valid");
    ASSERT_EQ(state.state, "valid") << name << ": " << state.last_error;
    EXPECT_GT(state.valid_until, std::time(nullptr) + 30 * 86400L);
    EXPECT_EQ(state.last_error, "");
    TlsResult r = Get(name);
    ASSERT_TRUE(r.connected) << name;
    EXPECT_TRUE(r.verified) << name;  // the chain leads to pebble's root
    // Exactly one name is expected, so a certificate shared by both names would fail here.
    EXPECT_EQ(r.names, std::vector<std::string>{name});
    EXPECT_NE(r.response.find("\r\n\r\nserved by name"), std::string::npos);
    SSL_SESSION_free(r.session);
    const fs::path key = installation_.data_dir / "certificates" / (name + ".key");
    // Any group or other permission bit fails the check: a key file with mode 0600 passes, one
    // with 0640 does not.
    EXPECT_EQ(fs::status(key).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  }
  std::ifstream table(installation_.data_dir / "certificates" / "state.tsv");
  std::string header;
  std::getline(table, header);
  EXPECT_EQ(header, "name\tstate\tvalid_until\tlast_error\tupdated");
}

TEST_F(AcmeOrdersTest, RenewsACertificateCloseToItsExpiry) {
  // A certificate of the test's own, ten days from its end: inside the renewal window.
  TestCa own;
  // The files must be in place before StartAll, so that the server starts with a certificate
  // already present for the name.
  TestPem soon = own.Issue({"renew.velmora.test"}, 10 * 86400L);
  fs::create_directories(installation_.data_dir / "certificates");
  std::ofstream(installation_.data_dir / "certificates" / "renew.velmora.test.crt") << soon.chain;
  std::ofstream(installation_.data_dir / "certificates" / "renew.velmora.test.key") << soon.key;
  fs::permissions(installation_.data_dir / "certificates" / "renew.velmora.test.key", fs::perms::owner_read | fs::perms::owner_write);
  StartAll({"renew.velmora.test"});
  CertificateState state = WaitFor("renew.velmora.test", "valid");
  // The old certificate may already count as "valid", so the state alone proves nothing. With 10
  // days left it stays below the 30-day mark, and only a newly ordered one ends the loop early.
  for (int i = 0; i < 600 && state.valid_until < std::time(nullptr) + 30 * 86400L; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    state = WaitFor("renew.velmora.test", "valid");
  }
  EXPECT_GT(state.valid_until, std::time(nullptr) + 30 * 86400L) << state.last_error;
  TlsResult r = Get("renew.velmora.test");
  // Checked against pebble's root, which the test's own certificate does not lead to, so this
  // shows the new one is being served.
  EXPECT_TRUE(r.verified);
  SSL_SESSION_free(r.session);
}

TEST_F(AcmeOrdersTest, ANameThatDoesNotPointHereShowsWhyInWords) {
  StartAll({"elsewhere.velmora.test"});
  CertificateState state = WaitFor("elsewhere.velmora.test", "failed");
  ASSERT_EQ(state.state, "failed");
  // rfind from position 0 can match only at the very start, so this is a prefix test; any detail
  // may follow.
  EXPECT_EQ(state.last_error.rfind("the domain does not point at this server", 0), 0u) << state.last_error;
  // The unbound name gets the default certificate, here none: the handshake is refused, the server lives on.
  TlsResult r = Get("elsewhere.velmora.test");
  EXPECT_FALSE(r.connected);
}

TEST_F(AcmeOrdersTest, TheDomainPageShowsTheCertificateStateOfEachBoundName) {
  // The demo installation with its database: the lease and the states are rows there.
  InstallDemo(fs::path(VELMORA_SOURCE_DIR) / "demo", dir_ / "inst");
  // Load replaces the whole installation_, so the library folder is kept aside and the raised
  // order bound is set again. StartAll comes after, as it writes the ACME settings into the same
  // object.
  const fs::path library = installation_.library_dir;
  installation_ = Installation::Load(dir_ / "inst" / "velmora.conf");
  installation_.library_dir = library;
  installation_.acme_orders_per_hour = 1000;
  StartAll({});
  // anna (3) binds a name that points here and an alias that does not, as the domain page does.
  Connection db(DatabaseConfig{installation_.data_dir, installation_.db_user, installation_.db_password});
  db.Open(SiteConnection(installation_.web_root).ConnectionString());
  db.Execute("insert into site_domain (d_name, m_id, d_kind, created) values ('anna.velmora.test', 3, 0, getdate())");
  db.Execute("insert into site_domain (d_name, m_id, d_kind, created) values ('elsewhere.velmora.test', 3, 1, getdate())");
  // Called after both inserts, so whoever reacts to the mark finds the rows.
  MarkSiteNamesChanged(installation_.data_dir);
  EXPECT_EQ(RawStatus(RawExchange(plain_port_, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")), 302);
  const CertificateState anna = WaitFor("anna.velmora.test", "valid");
  ASSERT_EQ(anna.state, "valid") << anna.last_error;
  ASSERT_EQ(WaitFor("elsewhere.velmora.test", "failed").state, "failed");
  QueryResult rows = db.Select("select c_name, c_state from certificate_state order by c_name");
  // Sorted by name, anna comes before elsewhere, so row 0 is the valid one.
  ASSERT_EQ(rows.rows.size(), 2u);
  EXPECT_EQ(rows.rows[0][1].TextOrEmpty(), "valid");
  // Each order gives its lease back once its state is stored, a moment after the state the test saw.
  int64_t leases = 1;
  // leases starts at 1 so that the count is read at least once; the wait ends after about 5
  // seconds.
  for (int i = 0; i < 100 && leases != 0; ++i) {
    leases = db.Scalar("select count(*) from certificate_lease").ToLong();
    if (leases != 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(leases, 0);

  httplib::Client panel("127.0.0.1", plain_port_);
  auto login = panel.Post("/Login.asp", "username=anna&password=anna123", "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  const std::string cookie = SessionCookieOf(login);
  ASSERT_FALSE(cookie.empty());
  auto page = panel.Get("/Admin_domain.asp?id=3", {{"Cookie", cookie}});
  ASSERT_TRUE(page);
  // The page's bytes are GB2312, so they are decoded before being searched for the Chinese text
  // below.
  const std::string text = CodePage::FromName("GB2312").Decode(page->body);
  char until[16];
  std::tm utc{};
  // The expected date is taken in UTC; local time could give a neighbouring day. "%Y-%m-%d" needs
  // 10 characters and a terminator, which fit in the 16.
  gmtime_r(&anna.valid_until, &utc);
  std::strftime(until, sizeof until, "%Y-%m-%d", &utc);
  EXPECT_NE(text.find("data-name=\"anna.velmora.test\"><td><a href=\"http://anna.velmora.test/\""), std::string::npos);
  EXPECT_NE(text.find("<td class=\"certificate\">证书有效期至 " + std::string(until) + "</td>"), std::string::npos) << text;
  EXPECT_NE(text.find("<td class=\"certificate\">证书申请失败：the domain does not point at this server"), std::string::npos)
      << text;
  // The site is served at its name over HTTPS with pebble's certificate.
  TlsResult r = Get("anna.velmora.test");
  EXPECT_TRUE(r.verified);
  SSL_SESSION_free(r.session);
}

}  // namespace
}  // namespace velmora::testing
