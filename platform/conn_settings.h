// ConnSettings: the four database settings a site's conn.asp assigns (strSQLServer, strSQLDataBase,
// strSQLUser, strSQLPassword), read the one way the control panel's page start, the host's session
// store and the backup all read them.
//
//   GetConstValue("strSQLServer", "Const strSQLServer=\"sqlite\"")  == "sqlite"
//   BuildConnectionString({"sqlite", "velmora", "u", "p"})
//     == "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=sqlite;User ID=u;Password=p;Initial Catalog=velmora"
//
// Thread-safety: stateless.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

struct ConnSettings {
  std::string server;
  std::string database;
  std::string user;
  std::string password;
};

// The value that text assigns to name (name="value", no spaces; the last assignment wins), or "".
std::string GetConstValue(std::string_view name, std::string_view text);
// Reads the four settings out of conn.asp text.
ConnSettings ParseConnSettings(std::string_view text);
std::string BuildConnectionString(const ConnSettings& settings);

}  // namespace velmora
