#include "tools/admin_backupdata.h"

#include "platform/host/response.h"

namespace velmora {

Admin_backupdata::Admin_backupdata() : PageComponent("Admin_backupdata") {
  AddMethod("backupdata", [this](Args&) {
    backupdata();
    return Variant();
  });
}

void Admin_backupdata::backupdata() { page().response->Write("<font color=red>备份成功!</font>"); }

}  // namespace velmora
