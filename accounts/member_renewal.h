// Renewing a member's term by one year from its current end, paid from its own balance by the term
// page's charge (term_charge.h: the same ledger row and note). The member's language editions get
// the same end of term; a locked member whose new end lies ahead of the database clock is unlocked
// with its editions (member_lock.h).
//
//   RenewalResult r = RenewMember(db, sites, id, PageAudit(page(), kAuditRenew, id));
//   if (r.outcome == RenewalOutcome::kBalance) ... r.cost is what a year costs
//
// The charge, the new ends and the audit row commit in one transaction; `in_transaction` runs in it
// (the daily run records its renewal there, so that it is never done twice).
// REQUIRES: no transaction open on the connection.
// Failure: statement and file errors throw velmora::Error; nothing of the charge stays then.
#pragma once

#include <cstdint>
#include <functional>

#include "accounts/audit_log.h"
#include "accounts/member_sites.h"
#include "platform/database/connection.h"
#include "platform/date_time.h"
#include "platform/money.h"

namespace velmora {

enum class RenewalOutcome { kRenewed, kBalance, kNoMember };

struct RenewalResult {
  RenewalOutcome outcome = RenewalOutcome::kNoMember;
  Money cost;        // the price of the year
  DateTime old_end;
  DateTime new_end;
};

RenewalResult RenewMember(Connection& connection, const MemberSites& sites, int32_t member_id,
                          const AuditEntry& audit, const std::function<void(Connection&)>& in_transaction = {});

}  // namespace velmora
