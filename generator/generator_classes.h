// Registration of the generator component classes in the velmora library's class table.
#pragma once

#include "platform/component/class_table.h"

namespace velmora {

void RegisterGeneratorClasses(ClassTable& table);

}  // namespace velmora
