// Registration of the mobile admin component classes in the wap library's class table.
#pragma once

#include "platform/component/class_table.h"

namespace velmora::wap {

void RegisterWapAdminClasses(ClassTable& table);

}  // namespace velmora::wap
