// DemoServer: a test fixture running the real HTTP server on a loopback port against a fresh copy of
// the demo installation (made once per test program with the installer, then copied for each test).
//
//   TEST_F(DemoServer, Something) {
//     WritePage("t/echo.asp", "<%@ LANGUAGE=\"JScript\" %><%= Request(\"x\") %>");
//     auto res = Client().Get("/t/echo.asp?x=1");
//   }
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/database/connection.h"
#include "platform/installation.h"
#include "server/installation/demo_installer.h"
#include "platform/host/in_process_host.h"
#include "server/host/http_server.h"
#include "server/log/request_log.h"

namespace velmora::testing {

inline std::filesystem::path MakeTempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  return made;
}

inline std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteAll(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Sends raw bytes to the port and returns everything the server answers before closing (the request
// should carry "Connection: close").
inline std::string RawExchange(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return "";
  }
  timeval timeout{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string answer;
  char buffer[8192];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return answer;
}

// The status code of a raw HTTP answer, 0 when there is none.
inline int RawStatus(const std::string& answer) {
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
  return std::stoi(answer.substr(9, 3));
}

// The session cookie ("NAME=value") an answer sets, or "" when it sets none.
// The request token of a panel page's form (its hidden "csrf_token" field), or "".
inline std::string TokenIn(const std::string& page) {
  const std::string marker = "name=\"csrf_token\" value=\"";
  size_t at = page.find(marker);
  return at == std::string::npos ? "" : page.substr(at + marker.size(), 64);
}

inline std::string SessionCookieOf(const httplib::Result& res) {
  for (size_t i = 0; i < res->get_header_value_count("Set-Cookie"); ++i) {
    std::string cookie = res->get_header_value("Set-Cookie", i);
    if (cookie.rfind(std::string(kSessionCookie) + "=", 0) == 0) return cookie.substr(0, cookie.find(';'));
  }
  return "";
}

// The server program, which runs the page worker processes of servers made in a test.
inline std::filesystem::path PageProgram() {
  return std::filesystem::path(VELMORA_BINARY_DIR) / "server" / "velmora-server";
}

class DemoServer : public ::testing::Test {
 protected:
  // The installed demo that every test copies; removed when the test program ends.
  static std::filesystem::path Template() {
    struct Installed {
      std::filesystem::path dir = MakeTempDir("velmora-demo-template");
      Installed() { InstallDemo(std::filesystem::path(VELMORA_SOURCE_DIR) / "demo", dir / "inst"); }
      ~Installed() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
      }
    };
    static const Installed installed;
    return installed.dir / "inst";
  }

  void SetUp() override {
    dir_ = MakeTempDir("velmora-http-test");
    root_ = dir_ / "inst";
    std::filesystem::copy(Template(), root_, std::filesystem::copy_options::recursive);
    Installation installation = Installation::Load(root_ / "velmora.conf");
    installation.library_dir = std::filesystem::path(VELMORA_BINARY_DIR) / "lib";
    Configure(installation);
    log_ = std::make_unique<RequestLog>(dir_ / "server.log");
    server_ = std::make_unique<HttpServer>(installation, *log_, Options());
    port_ = server_->Bind({"127.0.0.1", 0});
    BeforeServing(*server_);
    server_->ServeInBackground();
  }

  void TearDown() override {
    if (server_) server_->Stop();
    server_.reset();
    log_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Lets a test change the installation before the server starts.
  virtual void Configure(Installation&) {}
  // Lets a test bind more (the HTTPS listener) between Bind and serving.
  virtual void BeforeServing(HttpServer&) {}
  // Lets a test choose the server's workers, queue and connection cap.
  virtual HttpServerOptions Options() const { return {.threads = 8, .page_program = PageProgram()}; }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(30, 0);
    return client;
  }

  // A connection of its own to the served installation's database.
  std::unique_ptr<Connection> OpenDb() const {
    Installation inst = Installation::Load(root_ / "velmora.conf");
    auto db = std::make_unique<Connection>(DatabaseConfig{inst.data_dir, inst.db_user, inst.db_password});
    db->Open("driver={SQL Server};server=sqlite;uid=" + inst.db_user + ";pwd=" + inst.db_password +
             ";database=velmora");
    return db;
  }

  void WritePage(const std::string& relative, const std::string& bytes) const { WriteAll(www() / relative, bytes); }
  std::string Log() const { return ReadAll(dir_ / "server.log"); }

  std::filesystem::path www() const { return root_ / "www"; }
  const std::filesystem::path& root() const { return root_; }
  int port() const { return port_; }
  HttpServer& server() { return *server_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path root_;
  std::unique_ptr<RequestLog> log_;
  std::unique_ptr<HttpServer> server_;
  int port_ = 0;
};

}  // namespace velmora::testing
