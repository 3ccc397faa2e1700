// The rules of a front that serves HTTPS, over real HTTP and TLS on loopback: plain HTTP for a host
// with a certificate moves to HTTPS (the ACME challenge path excepted), Strict-Transport-Security on
// HTTPS answers, the session cookie Secure on HTTPS only, and X-Forwarded-Proto/-For taken only from
// the trusted proxies.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "server/http/trusted_proxies.h"
#include "tests/server/demo_server.h"
#include "tests/server/tls_test_support.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

std::string HeaderOf(const std::string& answer, const std::string& name) {
  size_t end = answer.find("\r\n\r\n");
  size_t at = answer.find("\r\n" + name + ": ");
  if (at == std::string::npos || at > end) return "";
  at += name.size() + 4;
  return answer.substr(at, answer.find("\r\n", at) - at);
}

std::string BodyOf(const std::string& answer) {
  size_t at = answer.find("\r\n\r\n");
  return at == std::string::npos ? "" : answer.substr(at + 4);
}

// RawExchange from a chosen loopback source address (127.0.0.2 stands for a proxy).
std::string ExchangeFrom(const std::string& source, int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return "";
  }
  timeval timeout{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[8192];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  close(fd);
  return answer;
}

class HttpsRules : public DemoServer {
 protected:
  void Configure(Installation& installation) override {
    installation.host_names = {"panel.example"};
    installation.hsts_max_age = 15552000;
    installation.trusted_proxies = {"127.0.0.2", "10.0.0.0/8"};
    const fs::path certificates = installation.data_dir / "certificates";
    fs::create_directories(certificates / "challenges");
    TestPem own = ca_.Issue({"panel.example"}, 90 * 86400L);
    WriteAll(root() / "own.crt", own.chain);
    WriteAll(root() / "own.key", own.key);
    fs::permissions(root() / "own.key", fs::perms::owner_read | fs::perms::owner_write);
    installation.tls_certificate = root() / "own.crt";
    installation.tls_key = root() / "own.key";
    for (const std::string name : {"shop.example.test", "shop-alias.example.test"}) {
      TestPem pem = ca_.Issue({name}, 90 * 86400L);
      WriteAll(certificates / (name + ".crt"), pem.chain);
      WriteAll(certificates / (name + ".key"), pem.key);
      fs::permissions(certificates / (name + ".key"), fs::perms::owner_read | fs::perms::owner_write);
    }
    WriteAll(certificates / "challenges" / "tok-1", "tok-1.thumbprint");
    // anna (3): a primary name with a certificate and two aliases, one with and one without; bob's
    // name has none.
    auto db = OpenDb();
    for (auto [name, member, kind] : std::vector<std::tuple<std::string, int, int>>{
             {"shop.example.test", 3, 0}, {"shop-alias.example.test", 3, 1}, {"bare.example.test", 3, 1},
             {"nocert.example.test", 5, 0}}) {
      db->Execute("insert into site_domain (d_name, m_id, d_kind, created) values (?, ?, ?, getdate())",
                  {Variant(name), Variant(member), Variant(kind)});
    }
    WritePage("Home/anna/index.htm", "anna's home");
    WritePage("Home/bob/index.htm", "bob's home");
    // An installation page that keeps a session value and shows what a page sees of the request.
    WritePage("t/who.asp",
              "<%@ LANGUAGE=\"JScript\" %><% Session.Set(\"seen\", \"1\"); Response.Write("
              "Request.ServerVariables(\"HTTPS\") + \"|\" + Request.ServerVariables(\"REMOTE_ADDR\")); %>");
  }
  void BeforeServing(HttpServer& server) override { tls_port_ = server.BindTls({"127.0.0.1", 0}); }

  std::string Plain(const std::string& host, const std::string& target, const std::string& more = "",
                    const std::string& source = "127.0.0.1") {
    return ExchangeFrom(source, port(),
                        "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + more + "Connection: close\r\n\r\n");
  }
  std::string Secure(const std::string& host, const std::string& target) {
    TlsResult r = TlsGet(tls_port_, {.sni = host, .ca_pem = ca_.pem()},
                         "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(r.verified) << host;
    SSL_SESSION_free(r.session);
    return r.response;
  }
  std::string Https(const std::string& host_and_path) {
    return "https://" + host_and_path.substr(0, host_and_path.find('/')) + ":" + std::to_string(tls_port_) +
           host_and_path.substr(host_and_path.find('/'));
  }

  TestCa ca_;
  int tls_port_ = 0;
};

TEST_F(HttpsRules, PlainHttpForAHostWithACertificateMovesToHttps) {
  struct Case {
    std::string host;
    std::string target;
    int status;
    std::string location;  // or the body's start for 200
  } cases[] = {
      {"shop.example.test", "/index.htm?a=1&b=%20", 301, Https("shop.example.test/index.htm?a=1&b=%20")},
      {"SHOP.example.test.:" + std::to_string(port()), "/", 301, Https("shop.example.test/")},
      {"shop.example.test", "http://shop.example.test/x/y?z", 301, Https("shop.example.test/x/y?z")},
      {"panel.example", "/Login.asp", 301, Https("panel.example/Login.asp")},
      // The certificate authority checks the challenge over plain HTTP.
      {"shop.example.test", "/.well-known/acme-challenge/tok-1", 200, "tok-1.thumbprint"},
      // An alias with a certificate moves to HTTPS first; one without goes to the primary name.
      {"shop-alias.example.test", "/a?b", 301, Https("shop-alias.example.test/a?b")},
      {"bare.example.test", "/a?b", 301, "//shop.example.test/a?b"},
      // Without a certificate the site stays on plain HTTP.
      {"nocert.example.test", "/", 200, "bob's home"},
      {"127.0.0.1", "/t/who.asp", 200, "off|127.0.0.1"},
  };
  for (const Case& c : cases) {
    std::string answer = Plain(c.host, c.target);
    ASSERT_EQ(RawStatus(answer), c.status) << c.host << c.target << "\n" << answer;
    if (c.status == 301) {
      EXPECT_EQ(HeaderOf(answer, "Location"), c.location) << c.host << c.target;
    } else {
      EXPECT_EQ(BodyOf(answer).rfind(c.location, 0), 0u) << c.host << c.target << "\n" << answer;
    }
    EXPECT_EQ(HeaderOf(answer, "Strict-Transport-Security"), "") << c.host;
  }
  // On HTTPS the same names are served, and every answer says to stay there.
  for (const std::string name : {"shop.example.test", "panel.example"}) {
    std::string answer = Secure(name, name == "panel.example" ? "/t/who.asp" : "/index.htm");
    EXPECT_EQ(RawStatus(answer), 200) << name << "\n" << answer;
    EXPECT_EQ(HeaderOf(answer, "Strict-Transport-Security"), "max-age=15552000") << name;
  }
  std::string alias = Secure("shop-alias.example.test", "/a");
  EXPECT_EQ(RawStatus(alias), 301);
  EXPECT_EQ(HeaderOf(alias, "Location"), "//shop.example.test/a");
  EXPECT_EQ(HeaderOf(alias, "Strict-Transport-Security"), "max-age=15552000");
}

TEST_F(HttpsRules, TheSessionCookieIsSecureOnHttpsOnly) {
  std::string plain = Plain("127.0.0.1", "/t/who.asp");
  std::string cookie = HeaderOf(plain, "Set-Cookie");
  ASSERT_EQ(cookie.rfind(std::string(kSessionCookie) + "=", 0), 0u) << plain;
  EXPECT_EQ(cookie.find("Secure"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("HttpOnly; SameSite=Strict"), std::string::npos) << cookie;

  std::string secure = Secure("panel.example", "/t/who.asp");
  EXPECT_EQ(BodyOf(secure), "on|127.0.0.1");
  cookie = HeaderOf(secure, "Set-Cookie");
  ASSERT_EQ(cookie.rfind(std::string(kSessionCookie) + "=", 0), 0u) << secure;
  EXPECT_TRUE(cookie.ends_with("; Path=/; HttpOnly; SameSite=Strict; Secure")) << cookie;
}

TEST_F(HttpsRules, ForwardedHeadersCountOnlyFromTrustedProxies) {
  struct Case {
    std::string source;
    std::string headers;
    std::string seen;  // HTTPS|REMOTE_ADDR as the page sees them
  } cases[] = {
      {"127.0.0.1", "X-Forwarded-Proto: https\r\nX-Forwarded-For: 203.0.113.9\r\n", "off|127.0.0.1"},
      {"127.0.0.2", "X-Forwarded-Proto: https\r\nX-Forwarded-For: 203.0.113.9\r\n", "on|203.0.113.9"},
      {"127.0.0.2", "X-Forwarded-Proto: http\r\nX-Forwarded-For: 203.0.113.9:5123\r\n", "off|203.0.113.9"},
      // The chain is read from the right: trusted hops are passed, the client's own claim is not believed.
      {"127.0.0.2", "X-Forwarded-For: 198.51.100.1, 203.0.113.9, 10.1.2.3\r\n", "off|203.0.113.9"},
      {"127.0.0.2", "X-Forwarded-For: 198.51.100.1, 10.1.2.3\r\nX-Forwarded-For: 10.0.0.5\r\n", "off|198.51.100.1"},
      {"127.0.0.2", "X-Forwarded-For: 10.0.0.7, 10.0.0.8\r\n", "off|10.0.0.7"},
      {"127.0.0.2", "X-Forwarded-For: [2001:db8::1]:443\r\n", "off|2001:db8::1"},
      {"127.0.0.2", "X-Forwarded-For: 198.51.100.1, not-an-address\r\n", "off|127.0.0.2"},
      {"127.0.0.2", "", "off|127.0.0.2"},
      // A proxy's proto list: the last value is the one the proxy next to the server set.
      {"127.0.0.2", "X-Forwarded-Proto: http, https\r\n", "on|127.0.0.2"},
  };
  for (const Case& c : cases) {
    std::string answer = Plain("127.0.0.1", "/t/who.asp", c.headers, c.source);
    ASSERT_EQ(RawStatus(answer), 200) << c.source << " " << c.headers << Log();
    EXPECT_EQ(BodyOf(answer), c.seen) << c.source << " " << c.headers;
    const bool secure = c.seen.rfind("on", 0) == 0;
    EXPECT_EQ(HeaderOf(answer, "Set-Cookie").ends_with("; Secure"), secure) << c.headers;
    EXPECT_EQ(HeaderOf(answer, "Strict-Transport-Security").empty(), !secure) << c.headers;
  }
  // The log names the client the proxy forwarded for.
  EXPECT_NE(Log().find("198.51.100.1 \"GET /t/who.asp\" 200"), std::string::npos) << Log();

  // Through the proxy's TLS a host with a certificate is served, not moved; others' claims move it.
  EXPECT_EQ(RawStatus(Plain("shop.example.test", "/", "X-Forwarded-Proto: https\r\n", "127.0.0.2")), 200);
  EXPECT_EQ(RawStatus(Plain("shop.example.test", "/", "X-Forwarded-Proto: https\r\n", "127.0.0.1")), 301);
}

TEST(TrustedProxiesTable, AddressesAndRanges) {
  TrustedProxies proxies({"192.0.2.10", "10.0.0.0/8", "172.16.0.0/12", "fd00::/8", "::1", " 198.51.100.0/31 "});
  struct Case {
    std::string address;
    bool trusted;
  } cases[] = {
      {"192.0.2.10", true},        {"192.0.2.11", false},      {"10.255.0.1", true},
      {"11.0.0.1", false},         {"172.31.255.255", true},   {"172.32.0.0", false},
      {"fd12::5", true},           {"fe80::1", false},         {"::1", true},
      {"::ffff:10.1.1.1", true},   {"198.51.100.1", true},     {"198.51.100.2", false},
      {"", false},                 {"10.0.0.1/8", false},      {"example.test", false},
  };
  for (const Case& c : cases) EXPECT_EQ(proxies.Contains(c.address), c.trusted) << c.address;
  EXPECT_TRUE(TrustedProxies(std::vector<std::string>{}).empty());
  for (const std::string bad : {"10.0.0.0/33", "fd00::/129", "proxy.example", "10.0.0.0/", "10.0.0.0/8x"}) {
    EXPECT_THROW(TrustedProxies({bad}), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace velmora::testing
