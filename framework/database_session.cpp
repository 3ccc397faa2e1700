#include "framework/database_session.h"

#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/file_value_cache.h"
#include "platform/host/server.h"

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

void CloseDB() {
  PageContext& page = CurrentPage();
  if (page.recordset && page.recordset->IsOpen()) page.recordset->Close();
  if (page.connection && page.connection->IsOpen()) page.connection->Close();
  page.recordset.reset();
  page.connection.reset();
}

}  // namespace velmora
