// TestDatabase: a fresh database made from the schema, with an open connection, for the database
// layer's own tests: an embedded file in its own temporary folder, or a new database on the test
// program's PostgreSQL server (dropped when the object goes).
//
//   TestDatabase t;                       // data/velmora.db, removed with the folder
//   TestDatabase s(Backend::kServer);     // a database on the test server
//   t.conn().Execute("insert into member(m_name) values (?)", {Variant("anna")});
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/database/connection.h"
#include "platform/database/schema.h"
#include "tests/support/test_backend.h"

namespace velmora::testing {

// A temporary folder removed with everything in it when the object goes.
class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("velmora-db-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class TestDatabase {
 public:
  static constexpr const char* kConnectionString =
      "driver={SQL Server};server=sqlite;uid=;pwd=;database=velmora";

  explicit TestDatabase(Backend backend = Backend::kEmbedded) {
    if (backend == Backend::kServer) {
      server_ = PostgresServer::Get();
      if (server_ == nullptr) throw std::runtime_error("no PostgreSQL server: " + PostgresServer::SkipReason());
      server_database_ = server_->NewDatabase();
    } else {
      CreateDatabase(file());
    }
    conn_ = NewConnection();
  }
  ~TestDatabase() {
    conn_.reset();
    if (server_ != nullptr) server_->DropDatabase(server_database_);
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;
  bool on_server() const { return server_ != nullptr; }
  // The connection string that opens this database (with a DatabaseConfig for dir()).
  std::string connection_string() const {
    return server_ != nullptr ? server_->ConnectionString(server_database_) : kConnectionString;
  }
  const std::filesystem::path& dir() const { return folder_.path(); }
  std::filesystem::path file() const { return folder_.path() / "velmora.db"; }
  Connection& conn() { return *conn_; }
  // A second, independent connection to the same file.
  std::unique_ptr<Connection> NewConnection() const {
    auto conn = std::make_unique<Connection>(DatabaseConfig{folder_.path(), "", ""});
    conn->Open(connection_string());
    return conn;
  }

 private:
  TempFolder folder_;
  PostgresServer* server_ = nullptr;
  std::string server_database_;
  std::unique_ptr<Connection> conn_;
};

}  // namespace velmora::testing
