/*
 * Fills the page's connection settings and opens the database with them. A request that finds no
 * database name in the application state reads the two files and stores their values there; later
 * requests copy them into the page context and page state. OpenDB runs this step first because the
 * connection is opened from the page's settings.
 */
#include "wap/framework/wap_database_session.h"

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
  // An empty name counts as not cached, so a conn.asp that yields none is read again on the next
  // request.
  if (application.Get("strDBName").TextOrEmpty().empty()) {
    const std::string root = page.server->MapPath("/");
    std::unique_ptr<FileSystem> fs = page.server->CreateFileSystem();
    page.settings = ParseConnSettings(fs->ReadAllText(root + "/conn.asp"));
    application.Set("strDBName", Variant(page.settings.database));
    application.Set("strDBServer", Variant(page.settings.server));
    application.Set("strDBUser", Variant(page.settings.user));
    application.Set("strDBPwd", Variant(page.settings.password));
    std::string file_system_const =
        GetConstValue("Const_ScriptFileSystem", fs->ReadAllText(root + "/inc/fso.asp"));
    // Set for this request here, and for later ones by the next statement.
    CurrentWapPage().const_script_file_system = file_system_const;
    application.Set("Const_ScriptFileSystem", Variant(file_system_const));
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
