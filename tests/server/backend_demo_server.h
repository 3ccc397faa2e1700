// BackendDemoServer: the demo installation served over real HTTP by a server with page worker
// processes, on the embedded database or on the PostgreSQL of the test support (the test's
// parameter: "sqlite" or "postgresql"; without a PostgreSQL server those tests skip).
//
//   class MyTest : public BackendDemoServer {};
//   TEST_P(MyTest, Something) { std::string admin = LoginAs("admin", "admin123"); ... }
//   INSTANTIATE_TEST_SUITE_P(Backends, MyTest, ::testing::Values("sqlite", "postgresql"), BackendName);
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/code_page.h"
#include "platform/database/connection.h"
#include "tests/server/demo_server.h"
#include "tests/support/postgres_server.h"

namespace velmora::testing {

inline std::string BackendName(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

// The installation's contact of the served demo.
inline constexpr const char* kContact = "help@example.com";

struct Answer {
  int status = 0;
  std::string retry_after;
  std::string body;
};

class BackendDemoServer : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("velmora-backend-demo");
    std::string url;
    if (std::string(GetParam()) == "postgresql") {
      pg_ = PostgresServer::Get();
      if (pg_ == nullptr) GTEST_SKIP() << "no PostgreSQL server: " << PostgresServer::SkipReason();
      database_ = pg_->NewEmptyDatabase();
      url = pg_->Url(database_);
    }
    InstallDemo(std::filesystem::path(VELMORA_SOURCE_DIR) / "demo", dir_ / "inst", {}, url);
    Installation installation = Installation::Load(dir_ / "inst" / "velmora.conf");
    installation.library_dir = std::filesystem::path(VELMORA_BINARY_DIR) / "lib";
    installation.host_names = {"panel.example"};
    installation.contact = kContact;
    log_ = std::make_unique<RequestLog>(dir_ / "server.log");
    server_ = std::make_unique<HttpServer>(installation, *log_, HttpServerOptions{.threads = 8, .page_program = PageProgram()});
    port_ = server_->Bind({"127.0.0.1", 0});
    server_->ServeInBackground();
  }
  void TearDown() override {
    if (server_) server_->Stop();
    server_.reset();
    if (pg_ != nullptr && !database_.empty()) pg_->DropDatabase(database_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path www() const { return dir_ / "inst" / "www"; }

  // A connection of its own to the served installation's database.
  std::unique_ptr<Connection> OpenDb() const {
    if (pg_ != nullptr) {
      auto db = std::make_unique<Connection>(DatabaseConfig{});
      db->Open(pg_->ConnectionString(database_));
      return db;
    }
    Installation inst = Installation::Load(dir_ / "inst" / "velmora.conf");
    auto db = std::make_unique<Connection>(DatabaseConfig{inst.data_dir, inst.db_user, inst.db_password});
    db->Open("driver={SQL Server};server=sqlite;uid=" + inst.db_user + ";pwd=" + inst.db_password +
             ";database=velmora");
    return db;
  }

  // A panel page's text (decoded from the installation's code page) as the session sees it.
  std::string PanelPage(const std::string& cookie, const std::string& path) {
    return CodePage::FromName("GB2312").Decode(Get("panel.example", path, "text/html", cookie).body);
  }
  std::string Log() const { return ReadAll(dir_ / "server.log"); }

  Answer Get(const std::string& host, const std::string& path, const std::string& accept = "text/html",
             const std::string& cookie = "") {
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nAccept: " + accept + "\r\n";
    if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
    const std::string raw = RawExchange(port_, request + "Connection: close\r\n\r\n");
    Answer answer;
    answer.status = RawStatus(raw);
    const size_t head_end = raw.find("\r\n\r\n");
    const std::string head = raw.substr(0, head_end);
    if (size_t at = head.find("\r\nRetry-After: "); at != std::string::npos) {
      answer.retry_after = head.substr(at + 15, head.find("\r\n", at + 15) - at - 15);
    }
    answer.body = head_end == std::string::npos ? "" : raw.substr(head_end + 4);
    return answer;
  }

  std::string LoginAs(const std::string& name, const std::string& password) {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(30, 0);
    auto login = client.Post("/Login.asp", "username=" + name + "&password=" + password,
                             "application/x-www-form-urlencoded");
    return login ? SessionCookieOf(login) : "";
  }

  // Posts a panel page's form with its token; the answer's status and body (decoded). The form is
  // read from form_path (default: the path posted to).
  std::pair<int, std::string> PostForm(const std::string& cookie, const std::string& path, const std::string& fields,
                                       const std::string& form_path = "") {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(30, 0);
    auto form = client.Get(form_path.empty() ? path : form_path, {{"Cookie", cookie}});
    if (!form) return {0, ""};
    auto res = client.Post(path, {{"Cookie", cookie}}, fields + "&csrf_token=" + TokenIn(form->body),
                           "application/x-www-form-urlencoded");
    if (res && res->status == 302) return {302, res->get_header_value("Location")};
    if (!res) return {0, ""};
    return {res->status, CodePage::FromName("GB2312").Decode(res->body)};
  }

  PostgresServer* pg_ = nullptr;
  std::string database_;
  std::filesystem::path dir_;
  std::unique_ptr<RequestLog> log_;
  std::unique_ptr<HttpServer> server_;
  int port_ = 0;
};

}  // namespace velmora::testing
