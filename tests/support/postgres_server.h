// PostgresServer: a real PostgreSQL server that a test program starts for itself, once, on first
// use, and stops when the program's tests end; and a fresh database on it per test.
//
//   PostgresServer* pg = PostgresServer::Get();          // nullptr: no server programs (see SkipReason)
//   std::string db = pg->NewDatabase();                  // the schema made by CreateServerDatabase
//   Connection conn(DatabaseConfig{});
//   conn.Open(pg->ConnectionString(db));
//   pg->DropDatabase(db);
//
// The server is Debian's PostgreSQL (VELMORA_PG_BIN, else /usr/lib/postgresql/15/bin): initdb into a
// temporary folder, pg_ctl start on a free loopback port with its socket in that folder, fsync off
// (the data is thrown away). The server refuses to run as root, so when the tests run as root the
// folder is given to the user "nobody" and initdb, pg_ctl and the server run as that user (setpriv
// --reuid/--regid/--clear-groups); the tests themselves connect over TCP with a password.
// VELMORA_TEST_PG_URL=postgresql://USER:PASS@HOST:PORT/DB uses a running server instead (DB names
// the maintenance database; the login must be allowed to create databases).
// Each new database is a copy of a template made once per program with CreateServerDatabase.
// Thread-safety: all members may be called from any thread.
#pragma once

#include <mutex>
#include <string>

#include "platform/database/connection_string.h"

namespace velmora::testing {

class PostgresServer {
 public:
  static PostgresServer* Get();
  static const std::string& SkipReason();

  // A new database holding the schema; its name.
  std::string NewDatabase();
  // A new empty database (no schema); its name.
  std::string NewEmptyDatabase();
  void DropDatabase(const std::string& name);
  // A connection string of the ODBC form for `database`: "server=127.0.0.1,PORT;...".
  std::string ConnectionString(const std::string& database) const;
  // The same as a URL: "postgresql://USER:PASS@127.0.0.1:PORT/DB".
  std::string Url(const std::string& database) const;
  const internal::ConnectionSettings& admin() const { return admin_; }

  void Stop();
  ~PostgresServer();

 private:
  PostgresServer() = default;
  void Start();
  void Admin(const std::string& sql);

  std::string folder_;  // the temporary folder; empty when a running server is used
  std::string bin_;
  std::string run_as_;  // command prefix that runs a program as the server's user
  internal::ConnectionSettings admin_;
  std::string template_;
  int serial_ = 0;
  std::mutex mutex_;
  bool running_ = false;
};

}  // namespace velmora::testing
