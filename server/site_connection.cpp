/*
 * Builds a database connection string from the quoted assignments in conn.asp and keeps it for
 * later calls. ConnectionString reads the file again only when its stamp no longer holds, and
 * AssignedValue picks each setting out of the text. The mutex covers both the stamp and the cached
 * string.
 */
#include "server/site_connection.h"

#include <fstream>
#include <sstream>

#include "platform/error.h"
#include "platform/reg_exp.h"

namespace velmora {

SiteConnection::SiteConnection(std::filesystem::path web_root) : file_(std::move(web_root) / "conn.asp") {}

bool SiteConnection::Exists() const {
  std::error_code ec;
  return std::filesystem::is_regular_file(file_, ec);
}

std::string SiteConnection::ConnectionString() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stamp_.exists && stamp_.Unchanged()) return connection_string_;
  // Taken before the file is read, so that an edit made during the read does not get its newer
  // stamp attached to the older text.
  FileStamp stamp = FileStamp::Of(file_);
  std::ifstream in(file_, std::ios::binary);
  if (!in) throw Error(err::kPathNotFound, "cannot read " + file_.string());
  std::ostringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  connection_string_ = "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=" +
                       AssignedValue("strSQLServer", all) + ";User ID=" + AssignedValue("strSQLUser", all) +
                       ";Password=" + AssignedValue("strSQLPassword", all) +
                       ";Initial Catalog=" + AssignedValue("strSQLDataBase", all);
  // Stored only once the string is complete: when the file cannot be opened, the throw leaves the
  // old stamp in place.
  stamp_ = std::move(stamp);
  return connection_string_;
}

// The last match wins, and no match gives an empty string. For name strSQLUser, the text
// strSQLUser="web" loses the name with its '=' and then both quotes, leaving web. Values
// containing white space do not match, and name enters the pattern as it is.
std::string AssignedValue(std::string_view name, std::string_view text) {
  RegExp re;
  re.SetIgnoreCase(true);
  re.SetGlobal(true);
  re.SetPattern(std::string(name) + "=\"\\S*\"");
  std::string result;
  for (const RegExpMatch& match : re.Execute(text)) {
    std::string_view value = match.value;
    value.remove_prefix(name.size() + 1);  // name=
    if (!value.empty() && value.front() == '"') value.remove_prefix(1);
    if (!value.empty() && value.back() == '"') value.remove_suffix(1);
    result = std::string(value);
  }
  return result;
}

}  // namespace velmora
