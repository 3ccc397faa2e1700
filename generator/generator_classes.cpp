/*
 * Makes the two generator components available by name in the class table it is given.
 */
#include "generator/generator_classes.h"

#include "generator/admin_create.h"
#include "generator/create_web_site.h"

namespace velmora {

void RegisterGeneratorClasses(ClassTable& table) {
  table.Add<CreateWebSite>("CreateWebSite");
  table.Add<Admin_create>("Admin_create");
}

}  // namespace velmora
