// The charge of a change of term: every whole year (365 days) that a new end of term adds costs the
// yearly price, taken from the member's balance and booked with the member's agent as maker
// (auto_bank.h), and the new end is written. The term page (admin_userinfo1), the member's own
// renewal and the daily run's renewal all change a term through ChargeTerm, so they book alike.
//
//   Transaction tx(db);
//   TermChargeResult r = ChargeTerm(db, {member_id, old_end, new_end, price}, PageAudit(page(), kAuditTerm, id));
//   if (r.outcome == TermChargeOutcome::kDone) tx.Commit();
//
// Runs inside the caller's transaction; on kEarlier and kBalance nothing was written. The audit row
// (action and actor from `audit`; before and after the end of term and the balance) is written with
// the change.
// Failure: a negative price throws velmora::Error kInvalidProcedureCall; statement errors kDatabase.
#pragma once

#include <cstdint>

#include "accounts/audit_log.h"
#include "platform/database/connection.h"
#include "platform/date_time.h"
#include "platform/money.h"

namespace velmora {

inline constexpr int64_t kDaysPerYear = 365;

struct TermChange {
  int32_t member = 0;
  DateTime old_end;
  DateTime new_end;
  Money price;  // per whole year
};

enum class TermChargeOutcome {
  kDone,     // charged (when a whole year was added) and the new end written
  kEarlier,  // the new end lies before the old one
  kBalance,  // the balance does not cover the cost
};

struct TermChargeResult {
  TermChargeOutcome outcome = TermChargeOutcome::kDone;
  Money cost;
};

TermChargeResult ChargeTerm(Connection& connection, const TermChange& change, AuditEntry audit);

}  // namespace velmora
