/*
 * Adds DailyRun to the class table under its own name.
 */
#include "daily/daily_classes.h"

#include "daily/daily_run.h"

namespace velmora {

void RegisterDailyClasses(ClassTable& table) { table.Add<DailyRun>("DailyRun"); }

}  // namespace velmora
