/*
 * Lets the logged-in member see the price of a year and renew its own term from a page script. The
 * account comes from the session and not from an argument, so a script cannot name another one.
 */
#include "accounts/own_renewal.h"

#include "accounts/account_access.h"
#include "accounts/account_messages.h"
#include "accounts/audit_log.h"
#include "accounts/member_field.h"
#include "accounts/member_renewal.h"
#include "framework/request_guards.h"

namespace velmora {

OwnRenewal::OwnRenewal() : PageComponent("OwnRenewal") {
  AddMethod("Renew", [this](Args&) { return Variant(Renew()); });
}

Variant OwnRenewal::GetProperty(std::string_view name) {
  if (EqualsIgnoreCase(name, "Cost")) {
    const Caller caller = CallerOf(*page().session);
    if (caller.id <= 0) return Variant(Money());
    return Variant(ReadMemberField(*page().connection, caller.id, "m_webprice").ToCurrency());
  }
  return PageComponent::GetProperty(name);
}

std::string OwnRenewal::Renew() {
  PageContext& pc = page();
  const Caller caller = CallerOf(*pc.session);
  if (caller.id <= 0) {
    ShowError(kNotLoggedInMessage);
    return "";
  }
  MemberSites sites(*pc.server);
  RenewalResult result = RenewMember(*pc.connection, sites, caller.id, PageAudit(pc, kAuditRenew, caller.id));
  // Only a short balance comes back as text; the empty string stands for success and also for the
  // refusals reported through ShowError.
  if (result.outcome == RenewalOutcome::kBalance) return kOwnRenewalBalanceMessage;
  if (result.outcome == RenewalOutcome::kNoMember) {
    ShowError(kNoAccessMessage);
  }
  return "";
}

}  // namespace velmora
