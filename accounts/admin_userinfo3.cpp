/*
 * Writes a choice from the form to one column of a member's row. The choice is tested before the
 * member id is converted, so an unusable choice ends the call quietly even when the id is bad.
 */
#include "accounts/admin_userinfo3.h"

#include "accounts/account_access.h"
#include "accounts/account_messages.h"
#include "accounts/member_field.h"
#include "framework/request_guards.h"

namespace velmora {

admin_userinfo3::admin_userinfo3() : PageComponent("admin_userinfo3") {
  AddMethod("admin_access", [this](Args& args) {
    AdminAccess(Arg(args, 0));
    return Variant();
  });
}

void admin_userinfo3::AdminAccess(const Variant& member_id) {
  Variant mr = Variant::FromOptional(SafeForm("mr"));
  if (!mr.IsNumeric()) return;
  double set = mr.ToDouble();
  // The test runs on the double, before the cast: 1.5 equals neither value and is dropped, while
  // casting first would cut it to 1.
  if (set != 1.0 && set != 2.0) return;
  if (!MayActOn(*page().connection, CallerOf(*page().session), MemberId(member_id))) {
    ShowError(kNoAccessMessage);
    return;
  }
  page().connection->Execute("update member set shuju=? where id=?",
                             {Variant(static_cast<int16_t>(set)), Variant(MemberId(member_id))});
}

}  // namespace velmora
