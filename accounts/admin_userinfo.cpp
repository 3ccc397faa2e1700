/*
 * Registers two script methods that join a fixed text, the bound passed by the page and a unit,
 * and hand the result to ShowError without comparing prices themselves.
 */
#include "accounts/admin_userinfo.h"

#include <string>

#include "accounts/account_messages.h"
#include "framework/request_guards.h"

namespace velmora {

Admin_userinfo::Admin_userinfo() : PageComponent("Admin_userinfo") {
  AddMethod("priceyz", [](Args& args) {
    ShowError(std::string(kPriceTooLowMessage) + Arg(args, 0).TextOrEmpty() + kPriceUnit);
    return Variant();
  });
  AddMethod("priceyz1", [](Args& args) {
    ShowError(std::string(kPriceTooHighMessage) + Arg(args, 0).TextOrEmpty() + kPriceUnit);
    return Variant();
  });
}

}  // namespace velmora
