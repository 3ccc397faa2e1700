// PostgresAddress: where a PostgreSQL installation's database is, as the backup hands it to pg_dump
// and pg_restore: host and port taken apart from conn.asp's server value in every form it may take.
//
//   ParsePostgresAddress({"db.example,5433", "velmora", "u", "p"})  -> host "db.example", port "5433"
//   "db.example:5433"                 -> host "db.example", port "5433"
//   "[2001:db8::1]:5433", "::1"       -> host "2001:db8::1" (port "5433"), host "::1"
//   "/run/postgresql", "/tmp,5433"    -> a socket folder as the host (with its port)
//   "postgresql://u:p@db:5433/velmora" -> host, port, user, password and database from the URL
//
// An empty port means the tool's default. Spaces around host and port are dropped.
// Failure: throws velmora::Error kDatabase for a port that is no number from 1 to 65535 or an empty
// host; the message names the value but never the password.
// Thread-safety: stateless.
#pragma once

#include <string>
#include <string_view>

#include "platform/conn_settings.h"

namespace velmora {

struct PostgresAddress {
  std::string host;  // a name, an address (IPv6 without brackets) or a socket folder
  std::string port;  // digits, or "" for the default
  std::string database;
  std::string user;
  std::string password;
};

PostgresAddress ParsePostgresAddress(const ConnSettings& settings);

}  // namespace velmora
