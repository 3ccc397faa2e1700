// TestDatabase: a fresh embedded database made from the schema in its own temporary folder, with an
// open connection, for the database layer's own tests.
//
//   TestDatabase t;                       // data/velmora.db, removed with the folder
//   t.conn().Execute("insert into member(m_name) values (?)", {Variant("anna")});
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/database/connection.h"
#include "platform/database/schema.h"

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

  TestDatabase() {
    CreateDatabase(file());
    conn_ = NewConnection();
  }
  const std::filesystem::path& dir() const { return folder_.path(); }
  std::filesystem::path file() const { return folder_.path() / "velmora.db"; }
  Connection& conn() { return *conn_; }
  // A second, independent connection to the same file.
  std::unique_ptr<Connection> NewConnection() const {
    auto conn = std::make_unique<Connection>(DatabaseConfig{folder_.path(), "", ""});
    conn->Open(kConnectionString);
    return conn;
  }

 private:
  TempFolder folder_;
  std::unique_ptr<Connection> conn_;
};

}  // namespace velmora::testing
