#include "generator/generator_classes.h"

namespace velmora {

void RegisterGeneratorClasses(ClassTable& /*table*/) {}

}  // namespace velmora
