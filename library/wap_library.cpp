// The wap component library: the mobile-site classes, registered under "wap.<class>".
#include "platform/component/class_table.h"
#include "wap/admin/wap_admin_classes.h"
#include "wap/pages/wap_pages_classes.h"

extern "C" __attribute__((visibility("default"))) void VelmoraRegisterClasses(velmora::ClassTable* table) {
  velmora::wap::RegisterWapPagesClasses(*table);
  velmora::wap::RegisterWapAdminClasses(*table);
}
