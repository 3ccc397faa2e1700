#include "wap/admin/wap_admin_classes.h"

namespace velmora::wap {

void RegisterWapAdminClasses(ClassTable& /*table*/) {}

}  // namespace velmora::wap
