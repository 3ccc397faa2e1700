// The database session of a page: settings read from the site's conn.asp, the connection opened at
// page start and closed at page end.
//
//   GetConstValue("strSQLServer", "Const strSQLServer=\"sqlite\"")  == "sqlite"
//   BuildConnectionString({"sqlite", "velmora", "u", "p"})
//     == "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=sqlite;User ID=u;Password=p;Initial Catalog=velmora"
#pragma once

#include <string>
#include <string_view>

#include "framework/page_context.h"

namespace velmora {

// Reads conn.asp, builds the connection string, opens CurrentPage().connection. On failure writes
// "OpenDB():" and the provider's message, ends the response and returns false.
bool OpenDB();
// Builds the connection string from CurrentPage().settings and opens the connection (created when the
// page has none). On failure writes "OpenDB():" and the provider's message, ends the response and
// returns false.
bool OpenWithSettings();
// Reads "<web root>\conn.asp" into CurrentPage().settings. Throws when the file cannot be read. The
// settings are kept in the host's file cache while conn.asp keeps its time and size.
void ReadConnSettings();
// The value that text assigns to name (name="value", no spaces; the last assignment wins), or "".
std::string GetConstValue(std::string_view name, std::string_view text);
// Reads the four settings out of conn.asp text.
ConnSettings ParseConnSettings(std::string_view text);
std::string BuildConnectionString(const ConnSettings& settings);
// Closes and drops the recordset and the connection of CurrentPage().
void CloseDB();

}  // namespace velmora
