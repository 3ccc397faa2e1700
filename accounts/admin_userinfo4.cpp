#include "accounts/admin_userinfo4.h"

#include "accounts/account_access.h"
#include "accounts/account_messages.h"
#include "accounts/audit_log.h"
#include "accounts/get_name.h"
#include "accounts/member_field.h"
#include "accounts/term_date.h"
#include "framework/request_guards.h"

namespace velmora {

Admin_userinfo4::Admin_userinfo4() : MemberViewComponent("Admin_userinfo4") {
  AddMethod("GetName", [this](Args& args) { return GetName(*page().connection, MemberId(Arg(args, 0))); });
}

void Admin_userinfo4::OnPageStarted() {
  const int32_t member_id = MemberId(Variant::FromOptional(SafeQuery("id")));
  Caller caller = CallerOf(*page().session);
  // The administrator opens any id's view (one without a row, as the page without an id, shows an
  // empty view); everyone else only the accounts they may manage.
  const bool administrator = caller.id > 0 && caller.level >= kAdministratorLevel;
  if (!administrator && !MayActOn(*page().connection, caller, member_id)) {
    ShowError(kNoAccessMessage);
    return;
  }
  if (SafeQuery("action") == "save") {
    // A term set here is not charged: the administrator's power alone.
    if (caller.level < kAdministratorLevel) {
      ShowError(kAdministratorOnlyMessage);
      return;
    }
    Connection& db = *page().connection;
    const DateTime new_end = NewTermDateFromForm();
    Transaction transaction(db);
    AuditEntry entry = PageAudit(page(), kAuditTerm, member_id);
    entry.before = "m_expire=" + ReadMemberField(db, member_id, "m_expire").TextOrEmpty();
    db.Execute("update member set m_expire=? where id=?", {Variant(new_end), Variant(member_id)});
    entry.after = "m_expire=" + Variant(new_end).ToText() + " (not charged)";
    RecordAudit(db, entry);
    transaction.Commit();
  }
  OpenMemberView(member_id);
}

}  // namespace velmora
