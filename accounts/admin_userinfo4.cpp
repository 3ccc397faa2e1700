/*
 * Opens a member's view row at page start and, when asked to save, overwrites the expiry date
 * first, so the row is read after the change. MayActOn guards viewing and saving alike, and saving
 * also needs the administrator level: a caller below it who may act on the member can view the row
 * but not change the term.
 */
#include "accounts/admin_userinfo4.h"

#include "accounts/account_access.h"
#include "accounts/account_messages.h"
#include "accounts/get_name.h"
#include "accounts/member_field.h"
#include "accounts/term_date.h"
#include "framework/request_guards.h"

namespace velmora {

Admin_userinfo4::Admin_userinfo4() : MemberViewComponent("Admin_userinfo4") {
  AddMethod("GetName", [this](Args& args) { return GetName(*page().connection, MemberId(Arg(args, 0))); });
}

void Admin_userinfo4::OnPageStarted() {
  int16_t member_id = Variant::FromOptional(SafeQuery("id")).ToInteger();
  Caller caller = CallerOf(*page().session);
  if (!MayActOn(*page().connection, caller, member_id)) {
    ShowError(kNoAccessMessage);
    return;
  }
  if (SafeQuery("action") == "save") {
    // A term set here is not charged: the administrator's power alone.
    if (caller.level < kAdministratorLevel) {
      ShowError(kAdministratorOnlyMessage);
      return;
    }
    page().connection->Execute("update member set m_expire=? where id=?",
                               {Variant(NewTermDateFromForm()), Variant(member_id)});
  }
  OpenMemberView(member_id);
}

}  // namespace velmora
