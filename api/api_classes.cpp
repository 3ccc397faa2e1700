/*
 * Adds the two API component classes to the table by name.
 */
#include "api/api_classes.h"

#include "api/api_component.h"
#include "api/api_keys_component.h"

namespace velmora {

void RegisterApiClasses(ClassTable& table) {
  table.Add<Api>("Api");
  table.Add<ApiKeys>("ApiKeys");
}

}  // namespace velmora
