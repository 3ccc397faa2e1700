/*
 * Enters the tools classes in the class table under the names scripts create them by.
 */
#include "tools/tools_classes.h"

#include "tools/admin_backupdata.h"
#include "tools/admin_editor.h"
#include "tools/admin_skin.h"
#include "tools/createrss.h"
#include "tools/datasize.h"
#include "tools/email.h"
#include "tools/guestbook_moderation.h"
#include "tools/member_columns.h"
#include "tools/site_settings.h"
#include "tools/test_component.h"
#include "tools/site_content.h"
#include "tools/upload.h"
#include "framework/once_key.h"
#include "framework/request_token.h"

namespace velmora {

// The string is the part after "velmora." in Server.CreateObject, so changing one breaks the pages
// that use it, whatever the C++ class is called. RequestToken and OnceKey come from the framework
// folder but are registered here with the tools.
void RegisterToolsClasses(ClassTable& table) {
  table.Add<admin_skin>("admin_skin");
  table.Add<datasize>("datasize");
  table.Add<email>("email");
  table.Add<createrss>("createrss");
  table.Add<Admin_Editor>("Admin_Editor");
  table.Add<Admin_backupdata>("Admin_backupdata");
  table.Add<test>("test");
  table.Add<MemberColumns>("MemberColumns");
  table.Add<SiteSettings>("SiteSettings");
  table.Add<RequestToken>("RequestToken");
  table.Add<OnceKey>("OnceKey");
  table.Add<Upload>("Upload");
  table.Add<SiteContent>("SiteContent");
  table.Add<GuestbookModeration>("GuestbookModeration");
}

}  // namespace velmora
