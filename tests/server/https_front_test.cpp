// The HTTPS listener of velmora-server, run as a child process with certificates the test makes:
// the certificate chosen by SNI, the protocols and ALPN, session resumption, and certificates
// reloaded on SIGHUP (a broken one keeps the one before).
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/server/server_process.h"
#include "tests/server/tls_test_support.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// Starts a real server process for each test and talks to it over TLS, checking the certificate,
// protocol and answer the client gets. SetUp builds a fresh root folder with certificates from a
// test authority, starts the server and reads its ports from its output; TearDown stops it and
// removes the folder. Tests change certificate files on disk, call Reload to signal the server and
// wait for its log, then use Fetch to see what is served. The session in a fetched result belongs
// to the caller, who frees it.
void Write(const fs::path& path, const std::string& text, bool secret = false) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  if (secret) chmod(path.c_str(), 0600);
}

// A file that cannot be opened gives an empty string, so a log not yet written counts as size 0 in
// Reload.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// "Connection: close" lets the client take the end of the connection as the end of the answer.
std::string Get(const std::string& host, const std::string& path = "/index.html") {
  return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

class HttpsFrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("velmora-https-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "www");
    fs::create_directories(dir_ / "data" / "certificates");
    Write(dir_ / "www" / "index.html", "hello over tls");
    TestPem own = ca_.Issue({"panel.example.test"}, 90 * 86400L);
    Write(dir_ / "own.crt", own.chain);
    Write(dir_ / "own.key", own.key, true);
    StoreCertificate("shop.example.test", ca_.Issue({"shop.example.test"}, 90 * 86400L));
    // The file name spells out "wildcard" in place of the star; the certificate itself names
    // *.sites.example.test.
    StoreCertificate("wildcard.sites.example.test", ca_.Issue({"*.sites.example.test"}, 90 * 86400L));
    // Port 0 lets the system pick free ports, so the real ones must be read from the server's
    // output. The paths are relative to the folder passed as --root.
    Write(dir_ / "velmora.conf",
          "web_root = www\ndata_dir = data\nlisten = 127.0.0.1:0\ntls_listen = 127.0.0.1:0\n"
          "tls_certificate = own.crt\ntls_key = own.key\n");
    server_ = Start({"--root", dir_.string(), "--log", (dir_ / "server.log").string()});
    port_ = ServingPort(server_);
    // ServingPort has to read first, because the HTTPS address comes after the plain one in the
    // same output stream.
    std::string line = ReadLine(server_.out);
    size_t at = line.find("https://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << line;
    tls_port_ = std::stoi(line.substr(at + 18));
  }
  void TearDown() override {
    // gtest runs TearDown even when SetUp failed. Without a child the pid must not reach kill,
    // where 0 or -1 would signal a whole group of processes.
    if (server_.pid > 0) {
      kill(server_.pid, SIGTERM);
      // The exit status must be 0, so each test also checks an orderly stop on SIGTERM. Waiting
      // comes before remove_all because the server's log lies in that folder.
      EXPECT_EQ(Wait(server_), 0);
    }
    fs::remove_all(dir_);
  }

  // Replaces an earlier pair of the same name. Once the server runs, follow it with Reload.
  void StoreCertificate(const std::string& name, const TestPem& pem) {
    Write(dir_ / "data" / "certificates" / (name + ".crt"), pem.chain);
    Write(dir_ / "data" / "certificates" / (name + ".key"), pem.key, true);
  }

  // SIGHUP, then waits until the log says the server has looked at the certificates again.
  void Reload() {
    // The size is taken before the signal, so that older log lines about certificates do not count
    // and a quick reload is not missed.
    const size_t before = Slurp(dir_ / "server.log").size();
    kill(server_.pid, SIGHUP);
    // 200 rounds of 20 ms give the server about 4 seconds.
    for (int i = 0; i < 200; ++i) {
      std::string log = Slurp(dir_ / "server.log");
      if (log.size() > before && log.find("certificate", before) != std::string::npos) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // FAIL leaves only this function; the calling test is marked as failed but runs on.
    FAIL() << "no reload in the log";
  }

  // Overwrites sni and ca_pem in its own copy of the options; the other settings stay as the
  // caller chose them. Without a name the Host header falls back to 127.0.0.1.
  TlsResult Fetch(const std::string& sni, TlsOptions options = {}) {
    options.sni = sni;
    options.ca_pem = ca_.pem();
    return TlsGet(tls_port_, options, Get(sni.empty() ? "127.0.0.1" : sni));
  }

  TestCa ca_;
  fs::path dir_;
  Child server_;
  int port_ = 0;
  int tls_port_ = 0;
};

TEST_F(HttpsFrontTest, ChoosesTheCertificateByTheNameAsked) {
  struct Case {
    std::string sni;
    std::string served;
  } cases[] = {
      {"shop.example.test", "shop.example.test"},
      {"SHOP.Example.Test", "shop.example.test"},
      {"a.sites.example.test", "*.sites.example.test"},
      {"panel.example.test", "panel.example.test"},
      {"", "panel.example.test"},                       // no name: the installation's own
      {"not-bound.example.test", "panel.example.test"},  // unknown name: the default
      {"x.a.sites.example.test", "panel.example.test"},  // a wildcard covers one label only
  };
  for (const Case& c : cases) {
    TlsResult r = Fetch(c.sni);
    ASSERT_TRUE(r.connected) << c.sni;
    ASSERT_EQ(r.names, std::vector<std::string>{c.served}) << c.sni;
    EXPECT_NE(r.response.find("200 OK"), std::string::npos) << c.sni;
    EXPECT_NE(r.response.find("\r\n\r\nhello over tls"), std::string::npos) << c.sni;
    // Verification is expected only where the served certificate covers the name asked for; the
    // default certificate cannot match an unknown name.
    if (c.served != "panel.example.test" || c.sni == "panel.example.test") {
      EXPECT_TRUE(r.verified) << c.sni;
    }
    SSL_SESSION_free(r.session);
  }
}

TEST_F(HttpsFrontTest, SpeaksTls12And13OnlyWithHttp11) {
  struct Case {
    int max_version;
    bool connects;
    std::string protocol;
  } cases[] = {
      {TLS1_VERSION, false, ""},
      {TLS1_1_VERSION, false, ""},
      {TLS1_2_VERSION, true, "TLSv1.2"},
      {TLS1_3_VERSION, true, "TLSv1.3"},
  };
  for (const Case& c : cases) {
    TlsOptions options;
    // The lower bound must go down to TLS 1.0, or the rows with an old maximum would leave the
    // client no version to offer.
    options.min_version = TLS1_VERSION;
    options.max_version = c.max_version;
    TlsResult r = Fetch("shop.example.test", options);
    EXPECT_EQ(r.connected, c.connects) << c.max_version;
    EXPECT_EQ(r.protocol, c.protocol);
    if (c.connects) {
      EXPECT_EQ(r.alpn, "http/1.1");
    }
    // SSL_SESSION_free ignores null, so this also suits the rows where no connection came about.
    SSL_SESSION_free(r.session);
  }
  TlsOptions h2_only;
  // With no protocol in common the handshake still succeeds and simply selects none, so r.alpn
  // stays empty.
  h2_only.alpn = "h2";
  TlsResult r = Fetch("shop.example.test", h2_only);
  EXPECT_TRUE(r.connected);
  EXPECT_EQ(r.alpn, "");
  SSL_SESSION_free(r.session);
}

TEST_F(HttpsFrontTest, ResumesSessions) {
  for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    TlsOptions options;
    options.max_version = version;
    TlsResult first = Fetch("shop.example.test", options);
    ASSERT_TRUE(first.connected);
    EXPECT_FALSE(first.resumed);
    // The second connection uses this session, so it may be freed only after that fetch.
    options.resume = first.session;
    TlsResult second = Fetch("shop.example.test", options);
    EXPECT_TRUE(second.connected);
    EXPECT_TRUE(second.resumed) << version;
    EXPECT_NE(second.response.find("hello over tls"), std::string::npos);
    SSL_SESSION_free(first.session);
    SSL_SESSION_free(second.session);
  }
}

TEST_F(HttpsFrontTest, ReloadsCertificatesOnSighupAndKeepsTheLastGoodOne) {
  // The added www name tells the new certificate from the old one: before the reload, asking for
  // it would have given the default certificate.
  StoreCertificate("shop.example.test", ca_.Issue({"shop.example.test", "www.shop.example.test"}, 90 * 86400L));
  Reload();
  TlsResult renewed = Fetch("www.shop.example.test");
  EXPECT_EQ(renewed.names, (std::vector<std::string>{"shop.example.test", "www.shop.example.test"}));
  EXPECT_TRUE(renewed.verified);
  SSL_SESSION_free(renewed.session);

  // A certificate that does not parse, then one whose key is another's: the last good one stays.
  const fs::path stored = dir_ / "data" / "certificates" / "shop.example.test";
  Write(stored.string() + ".crt", "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n");
  // Each broken state gets its own Reload, so the server has looked at it before the next write
  // replaces it.
  Reload();
  TestPem other = ca_.Issue({"shop.example.test"}, 90 * 86400L);
  // Both issues carry the same name but come with different keys, so each file parses and only the
  // pairing is wrong.
  TestPem mismatched{ca_.Issue({"shop.example.test"}, 90 * 86400L).chain, other.key};
  StoreCertificate("shop.example.test", mismatched);
  Reload();
  Write(dir_ / "own.key", "garbage", true);
  Reload();
  // Still getting the www name after three failed reloads shows that the renewed certificate
  // stayed, not the one from SetUp.
  TlsResult kept = Fetch("www.shop.example.test");
  EXPECT_EQ(kept.names, (std::vector<std::string>{"shop.example.test", "www.shop.example.test"}));
  SSL_SESSION_free(kept.session);
  TlsResult own = Fetch("");
  EXPECT_EQ(own.names, std::vector<std::string>{"panel.example.test"});
  SSL_SESSION_free(own.session);
  std::string log = Slurp(dir_ / "server.log");
  // The log has to name the file and the reason, so that an operator can tell which certificate
  // was not taken.
  EXPECT_NE(log.find("the previous one stays in use: " + stored.string() + ".crt: the certificate file holds no readable certificate"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("the private key does not belong to the certificate"), std::string::npos);
  EXPECT_NE(log.find("the key file holds no readable private key"), std::string::npos);
}

}  // namespace
}  // namespace velmora::testing
