#include "accounts/admin_system1.h"

#include "accounts/account_messages.h"
#include "accounts/audit_log.h"
#include "framework/request_guards.h"

namespace velmora {

void Admin_system1::OnPageStarted() {
  // The settings the page saved, as posted (the request token left out; no password field is there).
  if (page().request != nullptr && page().connection != nullptr && IsLoggedIn(*page().session)) {
    std::string after;
    const RequestFields& form = page().request->Form();
    for (const std::string& name : form.Names()) {
      if (EqualsIgnoreCase(name, "csrf_token") || name.find("password") != std::string::npos) continue;
      after += (after.empty() ? "" : " ") + name + "=" + form.Item(name).value_or("");
    }
    if (!after.empty()) {
      AuditEntry entry = PageAudit(page(), kAuditSettings, 0);
      entry.after = after;
      RecordAudit(*page().connection, entry);
    }
  }
  page().response->Redirect(kSettingsSavedLocation);
}

}  // namespace velmora
