// The velmora component library: the control-panel classes, registered under "velmora.<class>".
#include "accounts/accounts_classes.h"
#include "api/api_classes.h"
#include "daily/daily_classes.h"
#include "generator/generator_classes.h"
#include "platform/component/class_table.h"
#include "tools/tools_classes.h"

extern "C" __attribute__((visibility("default"))) void VelmoraRegisterClasses(velmora::ClassTable* table) {
  velmora::RegisterGeneratorClasses(*table);
  velmora::RegisterAccountsClasses(*table);
  velmora::RegisterToolsClasses(*table);
  velmora::RegisterDailyClasses(*table);
  velmora::RegisterApiClasses(*table);
}
