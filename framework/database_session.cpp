#include "framework/database_session.h"

#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/file_value_cache.h"
#include "platform/host/server.h"
#include "platform/reg_exp.h"

namespace velmora {

bool OpenDB() {
  ReadConnSettings();
  return OpenWithSettings();
}

bool OpenWithSettings() {
  PageContext& page = CurrentPage();
  if (page.connection == nullptr) page.connection = page.server->CreateConnection();
  page.connection_string = BuildConnectionString(page.settings);
  try {
    page.connection->Open(page.connection_string);
  } catch (const Error& e) {
    page.response->Write("OpenDB():" + e.description());
    page.response->End();
    return false;
  }
  return true;
}

void ReadConnSettings() {
  PageContext& page = CurrentPage();
  std::string path = page.server->MapPath("/") + "\\conn.asp";
  // The settings are worked out again only when conn.asp changed since the last page.
  FileValueCache* cache = page.server->file_cache();
  const std::string key = "conn.asp settings:" + path;
  if (cache != nullptr) {
    if (std::shared_ptr<const ConnSettings> kept = cache->Find<ConnSettings>(key)) {
      page.settings = *kept;
      return;
    }
  }
  std::unique_ptr<FileSystem> fs = page.server->CreateFileSystem();
  FileStamp stamp = FileStamp::Of(fs->Resolve(path));
  page.settings = ParseConnSettings(fs->ReadAllText(path));
  if (cache != nullptr) cache->Store(key, {std::move(stamp)}, std::make_shared<const ConnSettings>(page.settings));
}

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
  re.SetPattern(std::string(name) + "=\"\\S*\"");
  const std::string assignment = std::string(name) + "=";
  std::string result;
  for (const RegExpMatch& match : re.Execute(text)) {
    std::string value = match.value;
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

void CloseDB() {
  PageContext& page = CurrentPage();
  if (page.recordset && page.recordset->IsOpen()) page.recordset->Close();
  if (page.connection && page.connection->IsOpen()) page.connection->Close();
  page.recordset.reset();
  page.connection.reset();
}

}  // namespace velmora
