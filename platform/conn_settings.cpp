/*
 * Finds the settings by pattern matching on the script text, without running it, and joins them
 * into an OLE DB connection string. Each setting is a separate search of the whole text.
 */
#include "platform/conn_settings.h"

#include "platform/reg_exp.h"

namespace velmora {

ConnSettings ParseConnSettings(std::string_view text) {
  ConnSettings s;
  s.database = GetConstValue("strSQLDataBase", text);
  s.server = GetConstValue("strSQLServer", text);
  s.user = GetConstValue("strSQLUser", text);
  s.password = GetConstValue("strSQLPassword", text);
  return s;
}

std::string GetConstValue(std::string_view name, std::string_view text) {
  RegExp re;
  re.SetIgnoreCase(true);
  re.SetGlobal(true);
  // The name enters the pattern unescaped, so it must contain no regular-expression characters.
  // \S* cannot cross a blank, so "a b" in quotes does not match.
  re.SetPattern(std::string(name) + "=\"\\S*\"");
  const std::string assignment = std::string(name) + "=";
  std::string result;
  for (const RegExpMatch& match : re.Execute(text)) {
    std::string value = match.value;
    // Strips the match down to its value: strSQLServer="sqlite" loses the assignment, then one
    // quote at each end, leaving sqlite.
    for (size_t pos; (pos = value.find(assignment)) != std::string::npos;) value.erase(pos, assignment.size());
    if (!value.empty() && value.front() == '"') value.erase(0, 1);
    if (!value.empty() && value.back() == '"') value.pop_back();
    result = value;
  }
  return result;
}

std::string BuildConnectionString(const ConnSettings& settings) {
  return "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=" + settings.server +
         ";User ID=" + settings.user + ";Password=" + settings.password + ";Initial Catalog=" + settings.database;
}

}  // namespace velmora
