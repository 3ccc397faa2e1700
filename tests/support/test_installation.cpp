#include "tests/support/test_installation.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/database/schema.h"
#include "platform/error.h"

namespace velmora::testing {

Backend TestInstallation::DefaultBackend() {
  const char* backend = std::getenv("VELMORA_TEST_BACKEND");
  return backend != nullptr && std::string_view(backend) == "server" ? Backend::kServer : Backend::kEmbedded;
}

TestInstallation::TestInstallation(Backend backend) {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  std::filesystem::create_directories(web_root());
  std::filesystem::create_directories(data_dir());
  installation_ = std::make_unique<Installation>();
  installation_->web_root = web_root();
  installation_->data_dir = data_dir();
  installation_->library_dir = std::filesystem::path(VELMORA_BINARY_DIR) / "lib";
  installation_->domain = "http://wap.example.com";
  installation_->db_user = kDbUser;
  installation_->db_password = kDbPassword;
  registry_ = std::make_unique<ComponentRegistry>(installation_->library_dir.string());
  std::string server = "sqlite", database = "velmora", user = kDbUser, password = kDbPassword;
  if (backend == Backend::kServer) {
    server_ = PostgresServer::Get();
    if (server_ == nullptr) throw std::runtime_error("no PostgreSQL server: " + PostgresServer::SkipReason());
    server_database_ = server_->NewDatabase();
    connection_string_ = server_->ConnectionString(server_database_);
    server = server_->admin().server;
    database = server_database_;
    user = server_->admin().user;
    password = server_->admin().password;
  } else {
    CreateDatabase(data_dir() / "velmora.db");
    connection_string_ = std::string("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=sqlite;User ID=") +
                         kDbUser + ";Password=" + kDbPassword + ";Initial Catalog=velmora";
  }
  db_server_ = server;
  db_name_ = database;
  db_login_ = user;
  db_login_password_ = password;
  WriteFile("conn.asp", "<%\r\nConst strSQLServer=\"" + server + "\"\r\nConst strSQLDataBase=\"" + database +
                            "\"\r\nConst strSQLUser=\"" + user + "\"\r\nConst strSQLPassword=\"" + password +
                            "\"\r\n%>\r\n");
}

TestInstallation::~TestInstallation() {
  host_.reset();
  db_.reset();
  if (server_ != nullptr) server_->DropDatabase(server_database_);
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

// Tests call host() and db() from several threads at once; each is created exactly once, and a
// thread that arrives while another creates it waits for it.
InProcessHost& TestInstallation::host() {
  std::call_once(host_once_, [this] { host_ = std::make_unique<InProcessHost>(*installation_, *registry_); });
  return *host_;
}

Connection& TestInstallation::db() {
  std::call_once(db_once_, [this] {
    auto db = std::make_unique<Connection>(DatabaseConfig{data_dir(), kDbUser, kDbPassword});
    db->Open(connection_string_);
    db_ = std::move(db);
  });
  return *db_;
}

void TestInstallation::WriteFile(std::string_view relative_path, std::string_view utf8_text) {
  std::filesystem::path p = web_root() / std::filesystem::path(std::string(relative_path));
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << installation_->code_page.Encode(utf8_text);
}

std::string TestInstallation::ReadBytes(std::string_view relative_path) {
  std::ifstream in(web_root() / std::filesystem::path(std::string(relative_path)), std::ios::binary);
  if (!in) throw Error(err::kFileNotFound, "test: cannot read " + std::string(relative_path));
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string TestInstallation::ReadFile(std::string_view relative_path) {
  return installation_->code_page.Decode(ReadBytes(relative_path));
}

std::unique_ptr<Page> TestInstallation::BeginPage(std::string_view url, std::shared_ptr<Session> session,
                                                  std::string_view form,
                                                  std::vector<std::pair<std::string, std::string>> headers) {
  RawRequest raw;
  size_t q = url.find('?');
  raw.path = std::string(url.substr(0, q));
  if (q != std::string_view::npos) raw.query = std::string(url.substr(q + 1));
  if (!form.empty()) {
    raw.method = "POST";
    raw.body = std::string(form);
    raw.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  }
  raw.headers.emplace_back("Host", "localhost");
  for (auto& h : headers) raw.headers.push_back(std::move(h));
  return host().BeginPage(raw, std::move(session));
}

std::unique_ptr<Page> TestInstallation::PostPage(std::string_view url, std::shared_ptr<Session> session,
                                                 std::string_view form,
                                                 std::vector<std::pair<std::string, std::string>> headers) {
  std::string body = WithRequestToken(*session, form);
  return BeginPage(url, std::move(session), body, std::move(headers));
}

std::string WithRequestToken(Session& session, std::string_view form) {
  std::string text = "csrf_token=" + session.RequestToken();
  if (!form.empty()) text += "&" + std::string(form);
  return text;
}

}  // namespace velmora::testing
