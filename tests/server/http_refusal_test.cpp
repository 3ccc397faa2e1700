// What the server never hands out or lets through: page sources, paths outside the web root, the data
// folder and configuration, malformed and oversized requests, page internals on failure.
#include <string>

#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

std::string Get(int port, const std::string& target, const std::string& extra_headers = "") {
  return RawExchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra_headers +
                               "Connection: close\r\n\r\n");
}

TEST_F(DemoServer, PageSourcesAreRunNotShown) {
  std::string password_line = "strSQLPassword";
  httplib::Client client = Client();
  for (const char* path : {"/conn.asp", "/CONN.ASP", "/inc/fso.asp", "/Home/open.asp", "/conn.asp::$DATA"}) {
    SCOPED_TRACE(path);
    auto res = client.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body.find(password_line), std::string::npos);
    EXPECT_EQ(res->body.find("Const"), std::string::npos);
    EXPECT_EQ(res->body.find("<%"), std::string::npos);
  }
  auto conn = client.Get("/conn.asp");
  ASSERT_TRUE(conn);
  EXPECT_EQ(conn->status, 200);
  EXPECT_EQ(conn->body.find_first_not_of("\r\n"), std::string::npos) << conn->body;
}

TEST_F(DemoServer, PathsLeavingTheWebRootAreRefused) {
  // A file next to the web root, which no request may reach.
  WriteAll(root() / "secret.txt", "top secret");
  WritePage("sub/page.txt", "inside");
  struct Case {
    const char* target;
  } cases[] = {
      {"/../secret.txt"},
      {"/sub/../../secret.txt"},
      {"/%2e%2e/secret.txt"},
      {"/%2E%2E%2Fsecret.txt"},
      {"/sub/%2e%2e/%2e%2e/secret.txt"},
      {"/..%5csecret.txt"},
      {"/sub\\..\\..\\secret.txt"},
      {"/..%2f..%2f..%2fetc%2fpasswd"},
      {"/.../secret.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::string answer = Get(port(), c.target);
    int status = RawStatus(answer);
    EXPECT_TRUE(status == 400 || status == 403 || status == 404) << answer.substr(0, 200);
    EXPECT_EQ(answer.find("top secret"), std::string::npos);
  }
  // Double encoding decodes once: "%252e%252e" names a file called "%2e%2e", which does not exist.
  EXPECT_EQ(RawStatus(Get(port(), "/%252e%252e/secret.txt")), 404);
  EXPECT_EQ(RawStatus(Get(port(), "/sub/page.txt")), 200);
}

TEST_F(DemoServer, SymbolicLinksOutOfTheRootAreRefused) {
  WriteAll(root() / "outside" / "secret.txt", "top secret");
  WritePage("inside/real.txt", "fine");
  std::filesystem::create_directory_symlink(root() / "outside", www() / "linked");
  std::filesystem::create_symlink(root() / "outside" / "secret.txt", www() / "file-link.txt");
  std::filesystem::create_symlink(www() / "inside" / "real.txt", www() / "inner-link.txt");
  httplib::Client client = Client();
  for (const char* path : {"/linked/secret.txt", "/file-link.txt", "/LINKED/SECRET.TXT"}) {
    SCOPED_TRACE(path);
    auto res = client.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    EXPECT_EQ(res->body.find("top secret"), std::string::npos);
  }
  auto inner = client.Get("/inner-link.txt");
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->status, 200);
  EXPECT_EQ(inner->body, "fine");
}

// An installation whose data folder and configuration lie inside the web root.
class DataInsideWebRoot : public DemoServer {
 protected:
  void Configure(Installation& installation) override {
    std::filesystem::rename(root() / "data", www() / "data");
    std::filesystem::copy_file(root() / "velmora.conf", www() / "velmora.conf");
    installation.data_dir = www() / "data";
  }
};

TEST_F(DataInsideWebRoot, DataFolderDatabaseAndConfigurationAreNeverServed) {
  httplib::Client client = Client();
  for (const char* path : {"/data/velmora.db", "/DATA/VELMORA.DB", "/data/", "/velmora.conf", "/Velmora.Conf"}) {
    SCOPED_TRACE(path);
    auto res = client.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    EXPECT_EQ(res->body.find("SQLite"), std::string::npos);
    EXPECT_EQ(res->body.find("db_password"), std::string::npos);
  }
}

TEST_F(DemoServer, MalformedEncodingIsABadRequestAndRunsNoPage) {
  // The page would leave a trace in the application state if it ran.
  WritePage("t/mark.asp", "<%@ LANGUAGE=\"JScript\" %><% Application(\"ran\", \"yes\"); %>ok");
  struct Case {
    const char* target;
  } cases[] = {
      {"/t/mark.asp?x=%zz"},
      {"/t/mark.asp?x=%4"},
      {"/t/mark.asp?x=%"},
      {"/t/mark.asp?x=%FF%FE"},   // not GB18030 text
      {"/t/mark%zz.asp"},
      {"/t/mark.asp%00.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(RawStatus(Get(port(), c.target)), 400);
  }
  // A malformed posted form is refused too.
  auto res = Client().Post("/t/mark.asp", "name=%ZZ", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_TRUE(server().host().application().Get("ran").IsEmpty());

  auto fine = Client().Get("/t/mark.asp?x=%41");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->status, 200);
  EXPECT_EQ(server().host().application().Get("ran").TextOrEmpty(), "yes");
}

TEST_F(DemoServer, PageExceptionGivesAShortErrorPageAndLogsTheDetails) {
  WritePage("t/fails.asp",
            "<%@ LANGUAGE=\"JScript\" %>before<% var secretDetail = 'xyzzy-internal'; "
            "throw new Error('boom ' + secretDetail); %>after");
  auto res = Client().Get("/t/fails.asp");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_EQ(res->body.find("xyzzy-internal"), std::string::npos);
  EXPECT_EQ(res->body.find("fails.asp"), std::string::npos);
  EXPECT_EQ(res->body.find("before"), std::string::npos);
  EXPECT_NE(res->body.find("500"), std::string::npos);
  std::string log = Log();
  EXPECT_NE(log.find("xyzzy-internal"), std::string::npos) << log;
  EXPECT_NE(log.find("/t/fails.asp"), std::string::npos) << log;

  // A component that cannot be created fails the page the same way.
  WritePage("t/nocomponent.asp", "<%@ LANGUAGE=\"JScript\" %><% Server.CreateObject(\"velmora.NoSuchClass\"); %>");
  auto missing = Client().Get("/t/nocomponent.asp");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 500);
  EXPECT_EQ(missing->body.find("NoSuchClass"), std::string::npos);
}

TEST_F(DemoServer, OversizedRequestsAreRefused) {
  WritePage("t/ok.asp", "<%@ LANGUAGE=\"JScript\" %>ok");
  // The demo allows 16 KiB of header bytes and 2 MiB of body.
  std::string big_header = "X-Filler: " + std::string(12000, 'a') + "\r\nX-Filler2: " + std::string(6000, 'b') + "\r\n";
  EXPECT_EQ(RawStatus(Get(port(), "/t/ok.asp", big_header)), 400);

  std::string body(2 * 1024 * 1024 + 1, 'x');
  auto res = Client().Post("/t/ok.asp", body, "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);

  // The editor's largest file of Chinese text, URL-encoded as the browser posts it, fits.
  std::string editor_form = "content=";
  for (size_t i = 0; i < 512 * 1024 / 2; ++i) editor_form += "%D0%C2";
  auto editor_sized = Client().Post("/t/ok.asp", editor_form + "&file=about.htm", "application/x-www-form-urlencoded");
  ASSERT_TRUE(editor_sized);
  EXPECT_EQ(editor_sized->status, 200);

  auto fine = Client().Post("/t/ok.asp", "a=1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->status, 200);
}

TEST_F(DemoServer, AStuckClientDoesNotStallOthers) {
  WritePage("t/ok.asp", "<%@ LANGUAGE=\"JScript\" %>ok");
  // Connections that send half a request, or nothing, and then wait.
  std::vector<int> stuck;
  for (int i = 0; i < 3; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    if (i > 0) {
      std::string partial = "GET /t/ok.asp HTTP/1.1\r\nHost: x\r\n";
      send(fd, partial.data(), partial.size(), MSG_NOSIGNAL);
    }
    stuck.push_back(fd);
  }
  httplib::Client client = Client();
  for (int i = 0; i < 5; ++i) {
    auto res = client.Get("/t/ok.asp");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "ok");
  }
  for (int fd : stuck) close(fd);
}

}  // namespace
}  // namespace velmora::testing
