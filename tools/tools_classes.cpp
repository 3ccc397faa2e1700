#include "tools/tools_classes.h"

namespace velmora {

void RegisterToolsClasses(ClassTable& /*table*/) {}

}  // namespace velmora
