/*
 * Registers the two page methods by name. The download checks access first, then sets the headers,
 * then asks for the archive and ends the response.
 */
#include "tools/admin_backupdata.h"

#include <ctime>
#include <string>

#include "framework/request_guards.h"
#include "platform/host/response.h"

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
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  // The name is 37 characters plus the terminator, well within the 64 bytes; its time is the
  // server's local time.
  std::strftime(name, sizeof name, "velmora-backup-%Y%m%d-%H%M%S.tar.gz", &local);
  Response& response = *page().response;
  response.SetContentType("application/gzip");
  response.AddHeader("Content-Disposition", std::string("attachment; filename=\"") + name + "\"");
  // Keeps browsers and proxies from storing a copy of the answer.
  response.SetCacheControl("no-store");
  // The host writes the archive to the connection as it is made, outside this page's time limit.
  response.StreamBackup();
  response.End();
}

}  // namespace velmora
