// Registration of the tools component classes in the velmora library's class table.
#pragma once

#include "platform/component/class_table.h"

namespace velmora {

void RegisterToolsClasses(ClassTable& table);

}  // namespace velmora
