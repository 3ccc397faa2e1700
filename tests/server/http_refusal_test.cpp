// What the server never hands out or lets through: page sources, paths outside the web root, the data
// folder and configuration, malformed and oversized requests, page internals on failure.
#include <string>

#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

// Builds the request by hand and sends it through RawExchange, so the target reaches the server
// byte for byte, with its dots, backslashes and broken escapes intact. Each line in extra_headers
// must end in "\r\n", because the text is pasted straight in front of the "Connection: close"
// field.
std::string Get(int port, const std::string& target, const std::string& extra_headers = "") {
  return RawExchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra_headers +
                               "Connection: close\r\n\r\n");
}

TEST_F(DemoServer, PageSourcesAreRunNotShown) {
  // The name of a variable set in conn.asp. Finding it in an answer means the source was sent as
  // text.
  std::string password_line = "strSQLPassword";
  httplib::Client client = Client();
  // The variants try another letter case and the "::$DATA" suffix, which on NTFS names a file's
  // main data stream and so could hide the .asp ending. The loop checks bodies but no status, so
  // both a refusal and a page that ran and printed nothing telling will pass.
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
  // find_first_not_of gives npos for an empty body as well as for one made only of line breaks, so
  // blank lines around the script blocks are allowed and anything else fails. Together with the
  // 200 this shows that the page ran.
  EXPECT_EQ(conn->body.find_first_not_of("\r\n"), std::string::npos) << conn->body;
}

TEST_F(DemoServer, PathsLeavingTheWebRootAreRefused) {
  // A file next to the web root, which no request may reach.
  WriteAll(root() / "secret.txt", "top secret");
  // Makes "sub" a real folder, so "/sub/../../secret.txt" climbs through something that exists:
  // one step up to the web root, a second to the folder holding secret.txt. The page is also
  // fetched at the end of the test.
  WritePage("sub/page.txt", "inside");
  // The targets spell the same climb in different ways: "%2e" is a dot, "%2f" a slash and "%5c" a
  // backslash. A check made before decoding, or one that knows only "/", would miss some of them.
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
    // The way of refusing is left open, since a target may fail as malformed, forbidden or not
    // found. What counts is that it is one of these and that the secret is absent.
    EXPECT_TRUE(status == 400 || status == 403 || status == 404) << answer.substr(0, 200);
    EXPECT_EQ(answer.find("top secret"), std::string::npos);
  }
  // Double encoding decodes once: "%252e%252e" names a file called "%2e%2e", which does not exist.
  EXPECT_EQ(RawStatus(Get(port(), "/%252e%252e/secret.txt")), 404);
  // The counter-check: an ordinary path below the root still works, so the refusals above do not
  // come from a server that refuses everything.
  EXPECT_EQ(RawStatus(Get(port(), "/sub/page.txt")), 200);
}

TEST_F(DemoServer, SymbolicLinksOutOfTheRootAreRefused) {
  WriteAll(root() / "outside" / "secret.txt", "top secret");
  WritePage("inside/real.txt", "fine");
  std::filesystem::create_directory_symlink(root() / "outside", www() / "linked");
  std::filesystem::create_symlink(root() / "outside" / "secret.txt", www() / "file-link.txt");
  // This link's target stays inside the web root, so it is followed, unlike the two above. The
  // rule here depends on where a link leads, not on its being a link.
  std::filesystem::create_symlink(www() / "inside" / "real.txt", www() / "inner-link.txt");
  httplib::Client client = Client();
  // The upper-case path must reach the same link and the same refusal, so that ignoring letter
  // case in lookups opens no second way in.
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

// Inside members' folders no symbolic link is followed, whatever it names: a member could otherwise
// give a page's source, the settings or another member's file a name of their own.
TEST_F(DemoServer, SymbolicLinksInMembersFoldersAreNotFollowed) {
  WritePage("Home/anna/real.txt", "anna's own");
  WritePage("Home/bob/private.txt", "bob's own");
  // The text "page source" stands only inside the script block. When the page runs, the body is
  // just "anna"; if the text turns up, the source was sent.
  WritePage("Home/anna/index.asp", "<%@ LANGUAGE=\"JScript\" %><% var secret = \"page source\"; %>anna");
  WritePage("shared/file.txt", "the installation's");
  namespace fs = std::filesystem;
  // A relative link target is resolved from the folder that holds the link, so "../../conn.asp"
  // climbs from Home/anna to the web root and names www()/conn.asp.
  fs::create_symlink("../../conn.asp", www() / "Home/anna/x.txt");
  fs::create_symlink("../../conn.asp", www() / "Home/anna/x.asp");
  // Under a .txt name the page would be sent as plain text instead of being run.
  fs::create_symlink("index.asp", www() / "Home/anna/index.txt");
  // Even a harmless target, the member's own file in the same folder, is not followed; the
  // expected status is 404.
  fs::create_symlink("real.txt", www() / "Home/anna/same.txt");
  fs::create_symlink("../bob", www() / "Home/anna/bob");
  fs::create_directories(www() / "waphome");
  fs::create_directory_symlink(www() / "Home/bob", www() / "waphome/bob");
  // This link lies outside the members' folders, so it is followed, but the member rule still
  // holds behind it: /shared/anna/real.txt answers 200, while /shared/anna/x.txt, itself a link,
  // answers 404.
  fs::create_directory_symlink(www() / "Home/anna", www() / "shared/anna");
  const struct {
    const char* path;
    int status;
    const char* body;  // the whole body of a 200
  } cases[] = {
      {"/Home/anna/x.txt", 404, nullptr},
      {"/home/ANNA/X.TXT", 404, nullptr},
      {"/Home/anna/x.asp", 404, nullptr},
      {"/Home/anna/index.txt", 404, nullptr},
      {"/Home/anna/same.txt", 404, nullptr},
      {"/Home/anna/bob/private.txt", 404, nullptr},
      {"/Home/anna/bob/", 404, nullptr},
      {"/waphome/bob/private.txt", 404, nullptr},   // the member folder itself is the link
      {"/shared/anna/x.txt", 404, nullptr},         // reached through the installation's own link
      {"/shared/anna/real.txt", 200, "anna's own"},
      {"/Home/anna/real.txt", 200, "anna's own"},
      {"/home/anna/REAL.TXT", 200, "anna's own"},
      {"/Home/anna/index.asp", 200, "anna"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = Client().Get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    EXPECT_EQ(res->body.find("strSQLPassword"), std::string::npos);
    EXPECT_EQ(res->body.find("page source"), std::string::npos);
    EXPECT_EQ(res->body.find("bob's own"), std::string::npos);
    // Cases expecting 404 carry nullptr, so their error page's wording is not fixed; only the
    // three leak checks above apply to it.
    if (c.body) {
      EXPECT_EQ(res->body, c.body);
    }
  }
}

// An installation whose data folder and configuration lie inside the web root.
class DataInsideWebRoot : public DemoServer {
 protected:
  void Configure(Installation& installation) override {
    // The data folder is moved, so data_dir below has to be changed with it; the configuration is
    // only copied, so the one in root() stays in place.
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
    // An SQLite database file begins with the text "SQLite format 3", so this catches the raw file
    // being sent.
    EXPECT_EQ(res->body.find("SQLite"), std::string::npos);
    EXPECT_EQ(res->body.find("db_password"), std::string::npos);
  }
}

TEST_F(DemoServer, MalformedEncodingIsABadRequestAndRunsNoPage) {
  // The page would leave a trace in the application state if it ran.
  WritePage("t/mark.asp", "<%@ LANGUAGE=\"JScript\" %><% Application(\"ran\", \"yes\"); %>ok");
  // The cases cover an escape with non-hex digits, one cut short, a bare "%", the same fault in
  // the path, and "%00", where code that stops at a zero byte would see "/t/mark.asp" instead of a
  // .txt name.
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
  // Must come before the well-formed request below, which sets "ran" itself. Empty here means that
  // none of the refused requests, the posted form included, ran the page.
  EXPECT_TRUE(server().host().application().Get("ran").IsEmpty());

  // "%41" is a valid escape for "A". This run proves that the page does leave its mark, without
  // which the empty value above would show nothing.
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
  // "before" was written ahead of the exception, so output already produced must be dropped rather
  // than sent with the error page.
  EXPECT_EQ(res->body.find("before"), std::string::npos);
  EXPECT_NE(res->body.find("500"), std::string::npos);
  std::string log = Log();
  // The detail kept from the visitor has to be in the log, together with the page's path, so that
  // the failure can still be traced.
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
  // Each filler field is below 16384 bytes on its own, but their values alone add up to 18000, so
  // it is the total that breaks the limit.
  EXPECT_EQ(RawStatus(Get(port(), "/t/ok.asp", big_header)), 400);

  // 2097153 bytes, one more than the limit, so an off-by-one in the comparison would show.
  std::string body(2 * 1024 * 1024 + 1, 'x');
  auto res = Client().Post("/t/ok.asp", body, "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);

  // The editor's largest file of Chinese text, URL-encoded as the browser posts it, fits.
  std::string editor_form = "content=";
  // 512 KiB of two-byte characters is 262144 characters. Each becomes six bytes when URL-encoded,
  // giving 1572864 bytes, which with the field names stays under the 2097152 allowed.
  for (size_t i = 0; i < 512 * 1024 / 2; ++i) editor_form += "%D0%C2";
  auto editor_sized = Client().Post("/t/ok.asp", editor_form + "&file=about.htm", "application/x-www-form-urlencoded");
  ASSERT_TRUE(editor_sized);
  EXPECT_EQ(editor_sized->status, 200);

  auto fine = Client().Post("/t/ok.asp", "a=1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->status, 200);
}

// The head decides which host a request names and where its body ends; a head that leaves either
// in doubt is refused before anything runs.
TEST_F(DemoServer, HostAndFramingAreReadStrictly) {
  // Prints the host name and the form value with "|" between them, so the last checks can tell
  // what the server took from the head and from the body.
  WritePage("t/ok.asp", "<%@ LANGUAGE=\"JScript\" %><%= Request.ServerVariables(\"SERVER_NAME\") %>|<%= Request.Form(\"a\") %>");
  const std::string post = "POST /t/ok.asp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
  // Starts with the blank line that ends the head, then one chunk of three bytes, "a=1", and the
  // zero-length chunk that ends the body.
  const std::string chunked_body = "\r\n3\r\na=1\r\n0\r\n\r\n";
  // For Transfer-Encoding the order decides the status: if "chunked" comes last but another coding
  // is named before it, the answer is 501; if it is not last, the body's end is unclear and the
  // answer is 400. HTTP/1.0 may leave Host out, but a Host it does send is held to the same rules.
  struct Case {
    const char* name;
    std::string request;  // up to the end of the head's fields; "Connection: close" and the blank line follow
    std::string body;
    int status;
  } cases[] = {
      {"one host", "GET /t/ok.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n", "", 200},
      {"host with port", "GET /t/ok.asp HTTP/1.1\r\nHost: www.example.com:8080\r\n", "", 200},
      {"IPv6 host", "GET /t/ok.asp HTTP/1.1\r\nHost: [::1]:80\r\n", "", 200},
      {"escaped host name", "GET /t/ok.asp HTTP/1.1\r\nHost: a%2Db.example\r\n", "", 200},
      {"HTTP/1.0 without host", "GET /t/ok.asp HTTP/1.0\r\n", "", 200},
      {"HTTP/1.0 with host", "GET /t/ok.asp HTTP/1.0\r\nHost: 127.0.0.1\r\n", "", 200},
      {"HTTP/1.1 without host", "GET /t/ok.asp HTTP/1.1\r\n", "", 400},
      {"two hosts", "GET /t/ok.asp HTTP/1.1\r\nHost: a.example\r\nHost: b.example\r\n", "", 400},
      {"two equal hosts", "GET /t/ok.asp HTTP/1.1\r\nHost: a.example\r\nHost: a.example\r\n", "", 400},
      {"HTTP/1.0, two hosts", "GET /t/ok.asp HTTP/1.0\r\nHost: a.example\r\nHost: b.example\r\n", "", 400},
      {"space in host", "GET /t/ok.asp HTTP/1.1\r\nHost: a b\r\n", "", 400},
      {"HTTP/1.0, space in host", "GET /t/ok.asp HTTP/1.0\r\nHost: a b\r\n", "", 400},
      {"user in host", "GET /t/ok.asp HTTP/1.1\r\nHost: user@a.example\r\n", "", 400},
      {"letters in port", "GET /t/ok.asp HTTP/1.1\r\nHost: a.example:8o\r\n", "", 400},
      {"two ports", "GET /t/ok.asp HTTP/1.1\r\nHost: a.example:80:81\r\n", "", 400},
      {"unclosed IPv6", "GET /t/ok.asp HTTP/1.1\r\nHost: [::1\r\n", "", 400},
      {"IPv4 in brackets", "GET /t/ok.asp HTTP/1.1\r\nHost: [127.0.0.1]\r\n", "", 400},
      {"broken escape", "GET /t/ok.asp HTTP/1.1\r\nHost: a%2\r\n", "", 400},
      {"slash in host", "GET /t/ok.asp HTTP/1.1\r\nHost: a.example/x\r\n", "", 400},
      {"quote in host", "GET /t/ok.asp HTTP/1.1\r\nHost: bad\"host\r\n", "", 400},
      {"chunked", post + "Transfer-Encoding: chunked\r\n", chunked_body, 200},
      {"chunked in any case", post + "Transfer-Encoding: Chunked\r\n", chunked_body, 200},
      {"gzip, chunked", post + "Transfer-Encoding: gzip, chunked\r\n", chunked_body, 501},
      {"gzip then chunked fields", post + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", chunked_body, 501},
      {"chunked twice", post + "Transfer-Encoding: chunked, chunked\r\n", chunked_body, 501},
      {"chunked not last", post + "Transfer-Encoding: chunked, gzip\r\n", chunked_body, 400},
      {"gzip alone", post + "Transfer-Encoding: gzip\r\nContent-Length: 3\r\n", "\r\na=1", 400},
      {"chunked in HTTP/1.0",
       "POST /t/ok.asp HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n",
       chunked_body, 400},
      {"chunked and length", post + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n", chunked_body, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty body means that the blank line must be added here. The bodies given above bring
    // their own, so adding one for them too would shift the framing.
    std::string answer = RawExchange(port(), c.request + "Connection: close\r\n" + (c.body.empty() ? "\r\n" : c.body));
    EXPECT_EQ(RawStatus(answer), c.status) << answer.substr(0, 300);
    if (c.status == 200) {
      EXPECT_NE(answer.find("\r\n\r\n"), std::string::npos);
    }
  }
  // The page sees the one host the request named.
  std::string named = RawExchange(port(), "GET /t/ok.asp HTTP/1.1\r\nHost: www.example.com:8080\r\nConnection: close\r\n\r\n");
  EXPECT_NE(named.find("\r\n\r\nwww.example.com|"), std::string::npos) << named;
  std::string posted = RawExchange(port(), post + "Transfer-Encoding: chunked\r\nConnection: close\r\n" + chunked_body);
  // The "1" after the bar shows that the chunked body was put together and parsed as the form
  // "a=1".
  EXPECT_NE(posted.find("\r\n\r\n127.0.0.1|1"), std::string::npos) << posted;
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
    // The first connection sends nothing at all; the other two send a head without its closing
    // blank line, so the server is left waiting for the rest.
    if (i > 0) {
      std::string partial = "GET /t/ok.asp HTTP/1.1\r\nHost: x\r\n";
      // MSG_NOSIGNAL makes a send on a closed connection return an error instead of raising
      // SIGPIPE, which would end the whole test program.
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
  // Closed only now, because the connections have to stay open while the five ordinary requests
  // are answered.
  for (int fd : stuck) close(fd);
}

}  // namespace
}  // namespace velmora::testing
