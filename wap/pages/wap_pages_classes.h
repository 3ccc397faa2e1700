// Registration of the mobile pages component classes in the wap library's class table.
#pragma once

#include "platform/component/class_table.h"

namespace velmora::wap {

void RegisterWapPagesClasses(ClassTable& table);

}  // namespace velmora::wap
