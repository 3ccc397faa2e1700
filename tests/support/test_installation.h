// TestInstallation: a real installation in a temporary folder for tests: a web root with conn.asp,
// a data folder with a fresh embedded database made from the schema (or a fresh database on the
// test program's PostgreSQL server, postgres_server.h), and an in-process host whose registry knows
// the libraries the test links.
//
// The database is the embedded one unless the environment says VELMORA_TEST_BACKEND=server: then
// every installation of the program (and so every component test) runs on the server, with conn.asp
// naming it. CTest runs the component test programs both ways.
//
//   TestInstallation inst;                              // fresh folders and database
//   inst.registry().AddLibrary("velmora", &RegisterMyClasses);
//   auto session = inst.host().NewSession();
//   auto page = inst.BeginPage("/admin/x.asp?id=3", session);
//   auto c = page->CreateObject("velmora.chklogin");
//   inst.db().Execute("insert into member(...) values (?)", {...});
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/component/component_registry.h"
#include "platform/database/connection.h"
#include "platform/host/in_process_host.h"
#include "platform/installation.h"
#include "tests/support/test_backend.h"

namespace velmora::testing {

class TestInstallation {
 public:
  // Creates the folders, the database "velmora" (from the schema) and conn.asp pointing at it.
  TestInstallation() : TestInstallation(DefaultBackend()) {}
  explicit TestInstallation(Backend backend);
  // The backend the environment asks for (VELMORA_TEST_BACKEND=server), else the embedded one.
  static Backend DefaultBackend();
  bool on_server() const { return server_ != nullptr; }
  // The connection string of conn.asp, and its four settings.
  const std::string& connection_string() const { return connection_string_; }
  const std::string& db_server() const { return db_server_; }
  const std::string& db_name() const { return db_name_; }
  const std::string& db_login() const { return db_login_; }
  const std::string& db_login_password() const { return db_login_password_; }
  ~TestInstallation();  // removes the folder

  const std::filesystem::path& root() const { return root_; }   // holds www/ and data/
  std::filesystem::path web_root() const { return root_ / "www"; }
  std::filesystem::path data_dir() const { return root_ / "data"; }
  Installation& installation() { return *installation_; }
  ComponentRegistry& registry() { return *registry_; }
  InProcessHost& host();  // created once, on first use, from installation() as it then stands

  // An open connection to the test database, for arranging and checking rows.
  Connection& db();

  // Writes a file under the web root (UTF-8 text encoded in the installation's code page), creating
  // folders as needed.
  void WriteFile(std::string_view relative_path, std::string_view utf8_text);
  std::string ReadFile(std::string_view relative_path);  // decoded from the code page
  std::string ReadBytes(std::string_view relative_path); // raw bytes

  // Starts a page for "path?query" with the given session; form is an url-encoded body (POST when
  // not empty); headers are added as given.
  std::unique_ptr<Page> BeginPage(std::string_view url, std::shared_ptr<Session> session,
                                  std::string_view form = "",
                                  std::vector<std::pair<std::string, std::string>> headers = {});

  // BeginPage as the control panel's forms post: a POST whose form starts with the session's
  // request token.
  std::unique_ptr<Page> PostPage(std::string_view url, std::shared_ptr<Session> session,
                                 std::string_view form = "",
                                 std::vector<std::pair<std::string, std::string>> headers = {});

  static constexpr const char* kDbUser = "velmora";
  static constexpr const char* kDbPassword = "test-secret";

 private:
  std::filesystem::path root_;
  PostgresServer* server_ = nullptr;
  std::string server_database_;
  std::string connection_string_;
  std::string db_server_, db_name_, db_login_, db_login_password_;
  std::unique_ptr<Installation> installation_;
  std::unique_ptr<ComponentRegistry> registry_;
  std::once_flag host_once_;
  std::unique_ptr<InProcessHost> host_;
  std::once_flag db_once_;
  std::unique_ptr<Connection> db_;
};

// The form as the control panel's pages post it: the session's request token first, then `form`.
std::string WithRequestToken(Session& session, std::string_view form = "");

}  // namespace velmora::testing
