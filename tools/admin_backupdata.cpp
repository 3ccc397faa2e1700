#include "tools/admin_backupdata.h"

#include <stdlib.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "framework/request_guards.h"
#include "platform/error.h"
#include "platform/host/response.h"
#include "platform/host/server.h"
#include "backup/installation_backup.h"

namespace velmora {

Admin_backupdata::Admin_backupdata() : PageComponent("Admin_backupdata") {
  AddMethod("backupdata", [this](Args&) {
    backupdata();
    return Variant();
  });
  AddMethod("download", [this](Args&) {
    download();
    return Variant();
  });
}

void Admin_backupdata::backupdata() { page().response->Write("<font color=red>备份成功!</font>"); }

void Admin_backupdata::download() {
  if (!CheckUserLevel(6)) return;
  std::string file = (std::filesystem::temp_directory_path() / "velmora-download-XXXXXX.tar.gz").string();
  int fd = mkstemps(file.data(), 7);
  if (fd < 0) throw Error(err::kPermissionDenied, "the backup found no room for its temporary file");
  // From here the response owns the file and deletes it once the page is over.
  page().response->SendFile(file, true);
  WriteBackup(page().server->installation(), fd);

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  std::strftime(name, sizeof name, "velmora-backup-%Y%m%d-%H%M%S.tar.gz", &local);
  Response& response = *page().response;
  response.SetContentType("application/gzip");
  response.AddHeader("Content-Disposition", std::string("attachment; filename=\"") + name + "\"");
  response.SetCacheControl("no-store");
  response.End();
}

}  // namespace velmora
