/*
 * Moves a member's term end and charges for the added time. Refusals return their outcome before
 * the new end is written; otherwise any booking comes first, then the new end, then the audit row.
 * No transaction is opened here, so a caller that needs these writes to hold together must open
 * one.
 */
#include "accounts/term_charge.h"

#include <string>

#include "accounts/auto_bank.h"
#include "accounts/get_name.h"
#include "accounts/member_field.h"
#include "platform/error.h"

namespace velmora {

namespace {

constexpr std::string_view kChargeNotePrefix = "自动：";

}  // namespace

TermChargeResult ChargeTerm(Connection& connection, const TermChange& change, AuditEntry audit) {
  TermChargeResult result;
  // An unchanged end gives 0 days: nothing is charged, yet the date is written and audited.
  const int64_t days = change.old_end.DaysUntil(change.new_end);
  if (days < 0) {
    result.outcome = TermChargeOutcome::kEarlier;
    return result;
  }
  const Money balance = ReadMemberField(connection, change.member, "m_money").ToCurrency();
  const Variant stored_end = ReadMemberField(connection, change.member, "m_expire");
  if (days > 0) {
    if (change.price < Money()) {
      throw Error(err::kInvalidProcedureCall, "The yearly price " + change.price.ToString() + " is negative.");
    }
    // The division drops the remainder, so only full spans of kDaysPerYear are charged.
    result.cost = change.price * (days / kDaysPerYear);
    Variant agent_field = ReadMemberField(connection, change.member, "m_AgentName");
    int32_t agent = agent_field.IsNull() ? 0 : agent_field.ToLong();
    if (balance < result.cost) {
      result.outcome = TermChargeOutcome::kBalance;
      return result;
    }
    if (agent != 0) {
      std::string note = std::string(kChargeNotePrefix) + GetName(connection, agent).TextOrEmpty() + "<-" +
                         GetName(connection, change.member).TextOrEmpty();
      // The amount is negative because it leaves the member's balance. PostBooking can still
      // refuse after the check above, and m_expire is then untouched.
      if (!PostBooking(connection, {change.member, agent, -result.cost, kDeductionKind, note}, BalanceFloor::kZero)) {
        result.outcome = TermChargeOutcome::kBalance;
        return result;
      }
    }
  }
  connection.Execute("update member set m_expire=? where id=?", {Variant(change.new_end), Variant(change.member)});
  audit.target = change.member;
  audit.before = "m_expire=" + stored_end.TextOrEmpty() + " m_money=" + balance.ToString();
  // The balance is read again, so the audit shows it after the booking.
  audit.after = "m_expire=" + Variant(change.new_end).ToText() + " m_money=" +
                ReadMemberField(connection, change.member, "m_money").ToCurrency().ToString() +
                " cost=" + result.cost.ToString();
  RecordAudit(connection, audit);
  return result;
}

}  // namespace velmora
