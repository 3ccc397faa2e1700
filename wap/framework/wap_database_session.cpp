#include "wap/framework/wap_database_session.h"

#include <exception>
#include <memory>
#include <string>

#include "framework/database_session.h"
#include "framework/page_context.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/host/server.h"
#include "wap/framework/wap_page_state.h"

namespace velmora::wap {

void ReadConnSettings() {
  PageContext& page = CurrentPage();
  Application& application = *page.application;
  if (application.Get("strDBName").TextOrEmpty().empty()) {
    const std::string root = page.server->MapPath("/");
    std::unique_ptr<FileSystem> fs = page.server->CreateFileSystem();
    page.settings = ParseConnSettings(fs->ReadAllText(root + "/conn.asp"));
    // inc/fso.asp is read before any value is kept, but a failure to read it fails the page only
    // once the database settings are kept (the next page works without the file's constant).
    std::string file_system_const;
    std::exception_ptr fso_failure;
    try {
      file_system_const = GetConstValue("Const_ScriptFileSystem", fs->ReadAllText(root + "/inc/fso.asp"));
    } catch (...) {
      fso_failure = std::current_exception();
    }
    application.Set("strDBServer", Variant(page.settings.server));
    application.Set("strDBUser", Variant(page.settings.user));
    application.Set("strDBPwd", Variant(page.settings.password));
    if (!fso_failure) {
      CurrentWapPage().const_script_file_system = file_system_const;
      application.Set("Const_ScriptFileSystem", Variant(file_system_const));
    }
    // The database name comes last: pages running at the same time in this process take the
    // settings from Application once it is there, so every other value must be in place by then.
    application.Set("strDBName", Variant(page.settings.database));
    if (fso_failure) std::rethrow_exception(fso_failure);
    return;
  }
  page.settings.database = application.Get("strDBName").TextOrEmpty();
  page.settings.server = application.Get("strDBServer").TextOrEmpty();
  page.settings.user = application.Get("strDBUser").TextOrEmpty();
  page.settings.password = application.Get("strDBPwd").TextOrEmpty();
  CurrentWapPage().const_script_file_system = application.Get("Const_ScriptFileSystem").TextOrEmpty();
}

bool OpenDB() {
  ReadConnSettings();
  return OpenWithSettings();
}

}  // namespace velmora::wap
