/*
 * Enters the mobile admin component in the class table as adminmanage.
 */
#include "wap/admin/wap_admin_classes.h"

#include "wap/admin/adminmanage.h"

namespace velmora::wap {

void RegisterWapAdminClasses(ClassTable& table) { table.Add<adminmanage>("adminmanage"); }

}  // namespace velmora::wap
