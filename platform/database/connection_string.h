// ConnectionString: the four settings of a connection string in either form the system writes.
//
//   OLE DB: "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=S;User ID=U;Password=P;Initial
//   Catalog=D" ODBC:   "driver={SQL Server};server=S;uid=U;pwd=P;database=D"
//
//   auto s = internal::ParseConnectionString("server=sqlite;uid=u;pwd=p;database=velmora");
//   s.server == "sqlite" && s.database == "velmora"
//
// Keys compare without regard to letter case; spaces around keys and values are dropped; a value may
// be wrapped in {braces} or quotes (which may then hold ";"). Keys the system has no use for
// (Provider, Persist Security Info, driver, ...) are ignored. A missing key gives empty text.
// Failure: an element without "=" throws velmora::Error kDatabase; the message never repeats the
// text of the string, which may hold a password.
#pragma once

#include <string>
#include <string_view>

namespace velmora::internal {

struct ConnectionSettings {
  std::string server;
  std::string database;
  std::string user;
  std::string password;
};

ConnectionSettings ParseConnectionString(std::string_view text);

// A server database given as a URL, "postgresql://USER:PASS@HOST:PORT/DB" (also "postgres://"; the
// password and the port may be left out; user and password percent-encoded), as settings whose
// server is "HOST,PORT" (or "HOST"). Throws velmora::Error kDatabase for anything else; the message
// never repeats the URL, which may hold a password.
ConnectionSettings ParseDatabaseUrl(std::string_view url);

// The settings as an ODBC-form connection string, "driver={SQL Server};server=S;uid=U;pwd=P;database=D",
// values in braces where they hold ";" or start with a quote or brace.
std::string FormatConnectionString(const ConnectionSettings& settings);

// True when the server names the embedded database: "sqlite" or "(local)", any letter case.
bool IsEmbeddedServer(std::string_view server);

// True when a database name may name a file of the data folder: letters, digits, "_", "-" and ".",
// not empty, not "." or "..".
bool IsPlainDatabaseName(std::string_view name);

}  // namespace velmora::internal
