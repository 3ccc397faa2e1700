// Bookings: the only way money moves between accounts. A booking writes one row into the ledger
// `bank` and adds its signed amount to `m_money` of the account it is booked to.
//
//   Transaction tx(conn);
//   if (!PostBooking(conn, {operator_id, operator_id, -amount, kDepositKind, note}, BalanceFloor::kZero))
//     return refuse();                    // the operator's balance would fall below zero; tx rolls back
//   PostBooking(conn, {member_id, operator_id, amount, kDepositKind, note2});
//   tx.Commit();
//
//   AutoBank(conn, {member_id, agent_id, -cost, kDeductionKind, note});   // one booking, own transaction
//
// Every booking keeps the ledger invariant: the change of `m_money` equals the row's `b_money`. The
// balance changes by one additive statement, so concurrent bookings to one account are never lost;
// with BalanceFloor::kZero that statement is also the balance test, so no other request can slip in
// between the test and the debit.
//
// Failure: statement failures throw velmora::Error kDatabase; an account without a `member` row
// throws kNoCurrentRecord. Callers run PostBooking inside their own transaction, which a throw rolls
// back, so a ledger row never stands without its balance change.
#pragma once

#include <cstdint>
#include <string>

#include "platform/component/dispatch.h"
#include "accounts/audit_log.h"
#include "platform/database/connection.h"
#include "platform/money.h"

namespace velmora {

// Kinds of booking (`b_type`).
inline constexpr const char* kDepositKind = "入账";
inline constexpr const char* kRefundKind = "退款";
inline constexpr const char* kDeductionKind = "扣款";

// The ledger's text columns (`b_type`, `b_note`), in characters.
inline constexpr size_t kMaxBookingKindChars = 20;
inline constexpr size_t kMaxBookingNoteChars = 500;

struct Booking {
  int32_t account = 0;  // `m_id`: the account the amount is booked to
  int32_t maker = 0;    // `b_adminid`: the operator, or the member's agent for a term charge
  Money amount;         // `b_money`: positive adds to the balance, negative takes from it
  std::string kind;     // `b_type`
  std::string note;     // `b_note`
};

enum class BalanceFloor {
  kNone,  // the balance may go below zero (deductions taken from a member)
  kZero,  // refuse the booking when the balance would end below zero
};

// Books inside the caller's transaction. Returns false, having written nothing, when `floor` is kZero
// and the account's balance plus the amount would be below zero. A kind or note longer than its
// column throws velmora::Error (kInvalidProcedureCall) before any statement, on every database.
bool PostBooking(Connection& connection, const Booking& booking, BalanceFloor floor = BalanceFloor::kNone);

// One booking in its own transaction: the ledger row and the balance change commit together.
// REQUIRES: no transaction open on `connection`.
void AutoBank(Connection& connection, const Booking& booking);
// The same, with the audit row of the booking (BookingAudit) in its transaction.
void AutoBank(Connection& connection, const Booking& booking, const AuditEntry& audit);

// The audit entry of a booking: `base` (actor, client address) with the action "booking", the booked
// account as target and the kind, amount (exact), maker and note as the values after.
AuditEntry BookingAudit(AuditEntry base, const Booking& booking);

// The booking a page script asks for with AutoBank(strM_ID, strAdminID, money, strType, strNote):
// ids and amount converted as the host converts them (errors reach the page), texts as given.
Booking BookingFromArgs(Args& args);

}  // namespace velmora
