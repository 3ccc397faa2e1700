// Registers the daily run's classes (velmora.DailyRun) with the velmora library's class table.
#pragma once

#include "platform/component/class_table.h"

namespace velmora {

void RegisterDailyClasses(ClassTable& table);

}  // namespace velmora
