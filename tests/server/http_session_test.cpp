// Sessions over real HTTP: kept in the installation's database (a restart and a second host on the
// same installation continue them), one request of a session at a time, the end of a session
// clearing its login registry row, and the page that clears a stale one.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/sessions/database_session_store.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

constexpr const char* kForm = "application/x-www-form-urlencoded";

// A second velmora-server on the same installation (same web root, same database file).
class OtherHost {
 public:
  explicit OtherHost(const std::filesystem::path& root) : log_(root / "other-host.log") {
    Installation installation = Installation::Load(root / "velmora.conf");
    installation.library_dir = std::filesystem::path(VELMORA_BINARY_DIR) / "lib";
    server_ = std::make_unique<HttpServer>(installation, log_, HttpServerOptions{.threads = 4, .page_program = PageProgram()});
    port_ = server_->Bind({"127.0.0.1", 0});
    server_->ServeInBackground();
  }
  ~OtherHost() { server_->Stop(); }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(30, 0);
    return client;
  }
  HttpServer& server() { return *server_; }

 private:
  RequestLog log_;
  std::unique_ptr<HttpServer> server_;
  int port_ = 0;
};

class Sessions : public DemoServer {
 protected:
  void SetUp() override {
    DemoServer::SetUp();
    WritePage("t/who.asp",
              "<%@ LANGUAGE=\"JScript\" %><%= Session(\"UserName\") === undefined ? \"nobody\" : Session(\"UserName\") %>");
    WritePage("t/count.asp",
              "<%@ LANGUAGE=\"JScript\" %><% Session(\"n\", Number(Session(\"n\") || 0) + 1); %><%= Session(\"n\") %>");
    WritePage("t/bye.asp", "<%@ LANGUAGE=\"JScript\" %><% Session.Abandon(); %>bye");
  }

  // Logs in through the demo's login page; returns the session cookie ("VELMORA_SESSION=...").
  std::string LogIn(httplib::Client& client, const std::string& name, const std::string& password) {
    auto login = client.Post("/Login.asp", "username=" + name + "&password=" + password, kForm);
    EXPECT_TRUE(login);
    if (!login) return "";
    EXPECT_EQ(login->status, 302) << Log();
    return SessionCookieOf(login);
  }

  std::string Get(httplib::Client& client, const std::string& path, const std::string& cookie) {
    auto res = client.Get(path, {{"Cookie", cookie}});
    EXPECT_TRUE(res);
    if (!res) return "";
    EXPECT_EQ(res->status, 200) << Log();
    return res->body;
  }

  int64_t Count(const std::string& sql, const std::vector<Variant>& params = {}) {
    return OpenDb()->Scalar(sql, params).ToLong();
  }
  int64_t RegistryRows(const std::string& name) {
    return Count("select count(*) from online where username=?", {Variant(name)});
  }
  int64_t SessionRows() { return Count("select count(*) from web_session"); }
};

std::string IdOf(const std::string& cookie) { return cookie.substr(cookie.find('=') + 1); }

// When conn.asp names a database that cannot be opened, the session store (which lives in it) cannot
// read the session either: a logged-in request answers what a visitor's does, the page's own
// "OpenDB():" message or the test component's refusal, never a bare 500; and the session comes back
// once the database opens again.
TEST_F(Sessions, ALoggedInRequestAnswersThePageWhenTheDatabaseCannotBeOpened) {
  WritePage("t/db.asp", "<%@ LANGUAGE=\"JScript\" %><% Server.CreateObject(\"velmora.datasize\"); %>after");
  WritePage("t/test.asp", "<%@ LANGUAGE=\"JScript\" %><% Server.CreateObject(\"velmora.test\"); %>");
  httplib::Client client = Client();
  const std::string admin = LogIn(client, "admin", "admin123");
  ASSERT_FALSE(admin.empty());
  ASSERT_EQ(Get(client, "/t/who.asp", admin), "admin");

  const std::filesystem::path conn = www() / "conn.asp";
  const std::string good = ReadAll(conn);
  std::string bad = good;
  const std::string key = "strSQLPassword=\"";
  const size_t at = bad.find(key);
  ASSERT_NE(at, std::string::npos) << good;
  bad.insert(at + key.size(), "wrong");
  WriteAll(conn, bad);

  for (const char* path : {"/t/db.asp", "/t/test.asp"}) {
    std::string answers[2];
    int statuses[2] = {0, 0};
    for (int with_cookie = 0; with_cookie < 2; ++with_cookie) {
      SCOPED_TRACE(std::string(path) + (with_cookie ? " with the session cookie" : " without"));
      httplib::Headers headers;
      if (with_cookie) headers.emplace("Cookie", admin);
      auto res = client.Get(path, headers);
      ASSERT_TRUE(res);
      EXPECT_NE(res->status, 500) << Log();
      EXPECT_EQ(SessionCookieOf(res), "") << "nothing is stored, nothing is cleared";
      statuses[with_cookie] = res->status;
      answers[with_cookie] = res->body + res->get_header_value("Location");
    }
    EXPECT_EQ(statuses[1], statuses[0]) << path;
    EXPECT_EQ(answers[1], answers[0]) << path;
    if (std::string(path) == "/t/db.asp") {
      EXPECT_EQ(statuses[0], 200);
      EXPECT_EQ(answers[0].rfind("OpenDB():", 0), 0u) << answers[0];
      EXPECT_EQ(answers[0].find("after"), std::string::npos);
    }
  }
  EXPECT_NE(Log().find("the session cannot be read"), std::string::npos);

  WriteAll(conn, good);
  EXPECT_EQ(Get(client, "/t/who.asp", admin), "admin") << "the session was kept as it was";
}

TEST_F(Sessions, ARestartedServerKeepsALoggedInSessionAndItsValues) {
  httplib::Client client = Client();
  std::string cookie = LogIn(client, "anna", "anna123");
  ASSERT_FALSE(cookie.empty());
  WritePage("t/store.asp",
            "<%@ LANGUAGE=\"JScript\" %><% Session(\"when\", new Date(2026, 1, 3, 4, 5, 6)); "
            "Session(\"list\", [1, \"two\", null]); Session(\"half\", 0.5); %>ok");
  WritePage("t/show.asp",
            "<%@ LANGUAGE=\"JScript\" %><%= Session(\"UserName\") %>|<%= Session(\"UserCode\") %>|"
            "<%= Session(\"when\") %>|<%= Session(\"list\")[1] %>|<%= Session(\"half\") * 2 %>|"
            "<%= Session.SessionID %>");
  EXPECT_EQ(Get(client, "/t/store.asp", cookie), "ok");
  const std::string before = Get(client, "/t/show.asp", cookie);

  server().Stop();
  OtherHost restarted(root());
  httplib::Client again = restarted.Client();
  EXPECT_EQ(Get(again, "/t/show.asp", cookie), before);
  EXPECT_EQ(before.substr(0, before.find("|", before.find("|") + 1)), "anna|1");
  // The control panel itself still knows the member.
  auto home = again.Get("/index.asp", {{"Cookie", cookie}});
  ASSERT_TRUE(home);
  EXPECT_NE(home->body.find("<strong>anna</strong>"), std::string::npos) << home->body;
}

TEST_F(Sessions, ASecondHostOnTheSameInstallationContinuesTheSession) {
  OtherHost b(root());
  httplib::Client on_a = Client();
  httplib::Client on_b = b.Client();
  std::string cookie = LogIn(on_a, "anna", "anna123");
  ASSERT_FALSE(cookie.empty());
  EXPECT_EQ(Get(on_b, "/t/who.asp", cookie), "anna");
  // Values move both ways, request after request.
  EXPECT_EQ(Get(on_a, "/t/count.asp", cookie), "1");
  EXPECT_EQ(Get(on_b, "/t/count.asp", cookie), "2");
  EXPECT_EQ(Get(on_a, "/t/count.asp", cookie), "3");
  // A logout on B ends it for A too.
  EXPECT_EQ(Get(on_b, "/t/bye.asp", cookie), "bye");
  EXPECT_EQ(Get(on_a, "/t/who.asp", cookie), "nobody");
}

TEST_F(Sessions, ParallelRequestsOfOneSessionRunOneAfterAnother) {
  // The page reads, works a little, then writes: requests that overlapped would lose increments.
  WritePage("t/slow_add.asp",
            "<%@ LANGUAGE=\"JScript\" %><% var n = Session(\"n\"); var x = 0; "
            "for (var i = 0; i < 20000; i++) { x += i; } Session(\"n\", n + 1); %><%= Session(\"n\") %>");
  httplib::Client client = Client();
  auto first = client.Get("/t/count.asp");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->body, "1");
  const std::string cookie = SessionCookieOf(first);

  std::vector<std::thread> senders;
  std::atomic<int> answered{0};
  for (int i = 0; i < 20; ++i) {
    senders.emplace_back([&] {
      httplib::Client own = Client();
      auto res = own.Get("/t/slow_add.asp", {{"Cookie", cookie}});
      if (res && res->status == 200) ++answered;
    });
  }
  for (std::thread& t : senders) t.join();
  EXPECT_EQ(answered.load(), 20) << Log();
  WritePage("t/n.asp", "<%@ LANGUAGE=\"JScript\" %><%= Session(\"n\") %>");
  EXPECT_EQ(Get(client, "/t/n.asp", cookie), "21");
}

TEST_F(Sessions, DifferentSessionsRunSideBySide) {
  // The first page, once started, waits (up to 8 seconds) for a file that only the second session's
  // page writes: had the second to wait for the first, the first would give up.
  WritePage("t/wait_for_flag.asp",
            "<%@ LANGUAGE=\"JScript\" %><% var fso = Server.CreateObject(\"Scripting.FileSystemObject\"); "
            "fso.CreateTextFile(Server.MapPath(\"/t/started.txt\")).Close(); "
            "var file = Server.MapPath(\"/t/flag.txt\"); var start = new Date().getTime(); "
            "while (!fso.FileExists(file) && new Date().getTime() - start < 8000) {} %>"
            "<%= fso.FileExists(file) ? \"seen\" : \"gave up\" %>");
  WritePage("t/set_flag.asp",
            "<%@ LANGUAGE=\"JScript\" %><% var fso = Server.CreateObject(\"Scripting.FileSystemObject\"); "
            "fso.CreateTextFile(Server.MapPath(\"/t/flag.txt\")).Close(); %>set");
  httplib::Client client = Client();
  auto a = client.Get("/t/count.asp");
  auto b = client.Get("/t/count.asp");
  ASSERT_TRUE(a && b);
  const std::string cookie_a = SessionCookieOf(a);
  const std::string cookie_b = SessionCookieOf(b);
  ASSERT_NE(cookie_a, cookie_b);

  std::string waited;
  std::thread first([&] {
    httplib::Client own = Client();
    auto res = own.Get("/t/wait_for_flag.asp", {{"Cookie", cookie_a}});
    if (res) waited = res->body;
  });
  for (int i = 0; i < 1000 && !std::filesystem::exists(www() / "t" / "started.txt"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::exists(www() / "t" / "started.txt"));
  auto set = Client().Get("/t/set_flag.asp", {{"Cookie", cookie_b}});
  ASSERT_TRUE(set);
  EXPECT_EQ(set->body, "set");
  first.join();
  EXPECT_EQ(waited, "seen");
}

TEST_F(Sessions, PagesThatOnlyReadTheSessionRunSideBySideInOneSession) {
  // As in the test above, but in one session: the first page waits for the flag the second writes.
  // Both only read the session; once the server has seen that, neither waits for the other.
  WritePage("t/wait_for_flag.asp",
            "<%@ LANGUAGE=\"JScript\" %><% var fso = Server.CreateObject(\"Scripting.FileSystemObject\"); "
            "var who = Session(\"n\"); fso.CreateTextFile(Server.MapPath(\"/t/started.txt\")).Close(); "
            "var file = Server.MapPath(\"/t/flag.txt\"); var start = new Date().getTime(); "
            "while (!fso.FileExists(file) && new Date().getTime() - start < 8000) {} %>"
            "<%= fso.FileExists(file) ? \"seen \" + who : \"gave up\" %>");
  WritePage("t/set_flag.asp",
            "<%@ LANGUAGE=\"JScript\" %><% var fso = Server.CreateObject(\"Scripting.FileSystemObject\"); "
            "fso.CreateTextFile(Server.MapPath(\"/t/flag.txt\")).Close(); %>set <%= Session(\"n\") %>");
  httplib::Client client = Client();
  auto first = client.Get("/t/count.asp");
  ASSERT_TRUE(first);
  const std::string cookie = SessionCookieOf(first);
  // The runs the server learns from (the flag there, so the first page does not wait).
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Get(client, "/t/set_flag.asp", cookie), "set 1");
    EXPECT_EQ(Get(client, "/t/wait_for_flag.asp", cookie), "seen 1");
  }
  std::filesystem::remove(www() / "t" / "flag.txt");
  std::filesystem::remove(www() / "t" / "started.txt");

  std::string waited;
  std::thread waiter([&] {
    httplib::Client own = Client();
    auto res = own.Get("/t/wait_for_flag.asp", {{"Cookie", cookie}});
    if (res) waited = res->body;
  });
  for (int i = 0; i < 1000 && !std::filesystem::exists(www() / "t" / "started.txt"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::exists(www() / "t" / "started.txt"));
  EXPECT_EQ(Get(client, "/t/set_flag.asp", cookie), "set 1");
  waiter.join();
  EXPECT_EQ(waited, "seen 1");
  // A page that writes still waits for its turn: the counter counts every request once.
  std::vector<std::thread> senders;
  for (int i = 0; i < 10; ++i) {
    senders.emplace_back([&] {
      httplib::Client own = Client();
      own.Get("/t/count.asp", {{"Cookie", cookie}});
      own.Get("/t/set_flag.asp", {{"Cookie", cookie}});
    });
  }
  for (std::thread& t : senders) t.join();
  EXPECT_EQ(Get(client, "/t/set_flag.asp", cookie), "set 11");
}

TEST_F(Sessions, ExpiryRemovesTheSessionAndItsLoginRegistryRow) {
  httplib::Client client = Client();
  std::string found_expired = LogIn(client, "anna", "anna123");
  ASSERT_FALSE(found_expired.empty());
  EXPECT_EQ(RegistryRows("anna"), 1);
  EXPECT_EQ(SessionRows(), 1);

  // A request that finds its session expired ends it.
  server().sessions().AdvanceClockForTesting(std::chrono::minutes(21));
  EXPECT_EQ(Get(client, "/t/who.asp", found_expired), "nobody");
  EXPECT_EQ(RegistryRows("anna"), 0);
  EXPECT_EQ(SessionRows(), 0);

  // The sweep ends the expired sessions nobody asks for, and only those: a live session of the
  // same name keeps the name's row.
  std::string swept = LogIn(client, "anna", "anna123");
  std::string admin = LogIn(client, "admin", "admin123");
  ASSERT_FALSE(swept.empty());
  ASSERT_FALSE(admin.empty());
  server().sessions().AdvanceClockForTesting(std::chrono::minutes(15));
  std::string anna_again = LogIn(client, "anna", "anna123");  // onlyone is off on this login page
  server().sessions().AdvanceClockForTesting(std::chrono::minutes(10));
  server().sessions().Sweep();
  EXPECT_EQ(RegistryRows("admin"), 0);
  EXPECT_EQ(RegistryRows("anna"), 1);
  EXPECT_EQ(SessionRows(), 1);
  EXPECT_EQ(Get(client, "/t/who.asp", anna_again), "anna");
  EXPECT_EQ(Get(client, "/t/who.asp", swept), "nobody");
}

TEST_F(Sessions, AbandonRemovesTheSessionAndItsLoginRegistryRow) {
  httplib::Client client = Client();
  std::string cookie = LogIn(client, "anna", "anna123");
  ASSERT_EQ(RegistryRows("anna"), 1);
  // A page that only abandons the session: the host removes the registry row.
  EXPECT_EQ(Get(client, "/t/bye.asp", cookie), "bye");
  EXPECT_EQ(RegistryRows("anna"), 0);
  EXPECT_EQ(SessionRows(), 0);

  // The demo's logout page the same way.
  cookie = LogIn(client, "anna", "anna123");
  ASSERT_EQ(RegistryRows("anna"), 1);
  auto logout = client.Get("/logout.asp", {{"Cookie", cookie}});
  ASSERT_TRUE(logout);
  EXPECT_EQ(RegistryRows("anna"), 0);
  EXPECT_EQ(SessionRows(), 0);
}

TEST_F(Sessions, AnAdministratorsRegistryRowIsTheOneRemovedAfterWorkingOnAMember) {
  // The page start rewrites "Userid" and "username" when an administrator picks a member to work on;
  // the session still logged in as the administrator.
  WritePage("t/work_on.asp",
            "<%@ LANGUAGE=\"JScript\" %><% Session(\"Userid\", 3); Session(\"username\", \"anna\"); %>ok");
  httplib::Client client = Client();
  std::string anna = LogIn(client, "anna", "anna123");
  std::string admin = LogIn(client, "admin", "admin123");
  auto moved = client.Get("/t/work_on.asp", {{"Cookie", admin}});
  ASSERT_TRUE(moved);
  if (!SessionCookieOf(moved).empty()) admin = SessionCookieOf(moved);
  EXPECT_EQ(Get(client, "/t/who.asp", admin), "anna");

  EXPECT_EQ(Get(client, "/t/bye.asp", admin), "bye");
  EXPECT_EQ(RegistryRows("admin"), 0);
  EXPECT_EQ(RegistryRows("anna"), 1);  // anna's own session lives on
  EXPECT_EQ(Get(client, "/t/who.asp", anna), "anna");
}

TEST_F(Sessions, TheTableNeverHoldsTheSessionId) {
  httplib::Client client = Client();
  std::string cookie = LogIn(client, "anna", "anna123");
  const std::string id = IdOf(cookie);
  ASSERT_TRUE(IsSessionId(id));
  QueryResult rows = OpenDb()->Select("select * from web_session");
  ASSERT_EQ(rows.rows.size(), 1u);
  for (size_t c = 0; c < rows.columns.size(); ++c) {
    SCOPED_TRACE(rows.columns[c]);
    EXPECT_EQ(rows.rows[0][c].TextOrEmpty().find(id), std::string::npos);
  }
  EXPECT_EQ(Count("select count(*) from web_session where id_hash=?", {Variant(SessionIdHash(id))}), 1);
  // A cookie that carries the stored hash instead of the id finds nothing.
  EXPECT_EQ(Get(client, "/t/who.asp", std::string(kSessionCookie) + "=" + SessionIdHash(id)), "nobody");
}

TEST_F(Sessions, TheClearOnlinePageClearsTheCallersOwnStaleRecord) {
  // anna left without logging out: her record stays, and a one-session-only login is refused.
  httplib::Client client = Client();
  ASSERT_FALSE(LogIn(client, "anna", "anna123").empty());
  ASSERT_EQ(RegistryRows("anna"), 1);
  OpenDb()->Execute("insert into online (username, startime) values ('admin', getdate())");

  auto form = client.Get("/clearonline.asp?username=anna&password=anna123");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  EXPECT_NE(form->body.find("<form"), std::string::npos);
  EXPECT_EQ(RegistryRows("anna"), 1);  // a GET changes nothing

  auto wrong = client.Post("/clearonline.asp", "username=anna&password=wrong", kForm);
  ASSERT_TRUE(wrong);
  EXPECT_NE(wrong->body.find("id=\"clear-error\""), std::string::npos);
  EXPECT_EQ(RegistryRows("anna"), 1);
  auto other = client.Post("/clearonline.asp", "username=anna&password=admin123", kForm);
  ASSERT_TRUE(other);
  EXPECT_NE(other->body.find("id=\"clear-error\""), std::string::npos);
  EXPECT_EQ(RegistryRows("admin"), 1);

  auto right = client.Post("/clearonline.asp", "username=anna&password=anna123", kForm);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->status, 200) << Log();
  EXPECT_NE(right->body.find("id=\"clear-done\""), std::string::npos) << right->body;
  EXPECT_EQ(RegistryRows("anna"), 0);
  EXPECT_EQ(RegistryRows("admin"), 1);  // only the caller's own record

  auto again = client.Post("/clearonline.asp", "username=anna&password=anna123", kForm);
  ASSERT_TRUE(again);
  EXPECT_NE(again->body.find("id=\"clear-none\""), std::string::npos);

  // Failed tries count towards the login page's throttle.
  EXPECT_GE(Count("select count(*) from login_failure where k like 'addr:%'"), 1);
}

TEST_F(Sessions, TheRefusalLinksToTheClearOnlinePage) {
  httplib::Client client = Client();
  ASSERT_FALSE(LogIn(client, "anna", "anna123").empty());
  // The one-session-only login of the demo's chklogin page is refused, with the way out.
  auto refused = client.Post("/chklogin.asp", "name=anna&password=anna123&onlyone=1", kForm);
  ASSERT_TRUE(refused);
  ASSERT_EQ(refused->status, 302);
  const std::string location = refused->get_header_value("Location");
  EXPECT_NE(location.find("clearonline"), std::string::npos) << location;
  auto page = client.Get("/clearonline.asp");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

}  // namespace
}  // namespace velmora::testing
