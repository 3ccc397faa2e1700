#include "accounts/accounts_classes.h"

namespace velmora {

void RegisterAccountsClasses(ClassTable& /*table*/) {}

}  // namespace velmora
