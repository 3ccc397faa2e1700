// Registration of the accounts component classes in the velmora library's class table.
#pragma once

#include "platform/component/class_table.h"

namespace velmora {

void RegisterAccountsClasses(ClassTable& table);

}  // namespace velmora
