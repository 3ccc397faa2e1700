/*
 * Moves an account's balance and writes the matching ledger row. PostBooking does both on the
 * caller's transaction; the AutoBank overloads wrap it in one of their own, and BookingFromArgs
 * turns a script's arguments into the Booking they take.
 */
#include "accounts/auto_bank.h"

#include "accounts/member_field.h"
#include "framework/text_length.h"
#include "platform/error.h"
#include "platform/variant.h"

namespace velmora {

namespace {

[[noreturn]] void ThrowNoAccount(int32_t id) {
  throw Error(err::kNoCurrentRecord, "No account with id " + std::to_string(id) + " in member.");
}

}  // namespace

bool PostBooking(Connection& connection, const Booking& booking, BalanceFloor floor) {
  if (!FitsColumn(booking.kind, kMaxBookingKindChars) || !FitsColumn(booking.note, kMaxBookingNoteChars)) {
    throw Error(err::kInvalidProcedureCall, "The booking's kind is longer than " +
                                                std::to_string(kMaxBookingKindChars) + " or its note than " +
                                                std::to_string(kMaxBookingNoteChars) + " characters.");
  }
  // The balance first: under a floor this statement is the test, and a refusal then leaves nothing
  // to undo. Inside the transaction the order of the two writes is invisible to other requests.
  int64_t changed = 0;
  if (floor == BalanceFloor::kZero) {
    // For an amount of -30 the test is m_money >= 30: a balance of 50 becomes 20, while one of 20
    // matches no row and stays.
    changed =
        connection.Execute("update member set m_money=m_money+? where id=? and m_money>=?",
                           {Variant(booking.amount), Variant(booking.account), Variant(-booking.amount)});
  } else {
    changed = connection.Execute("update member set m_money=m_money+? where id=?",
                                 {Variant(booking.amount), Variant(booking.account)});
  }
  // No changed row means either a refused debit or a missing account; the count tells them apart,
  // so false is left to mean only a refusal.
  if (changed == 0) {
    Variant found = connection.Scalar("select count(*) from member where id=?", {Variant(booking.account)});
    if (found.IsEmptyOrNull() || found.ToLong() == 0) ThrowNoAccount(booking.account);
    return false;
  }
  connection.Execute("insert into bank (m_id, b_adminid, b_money, b_type, b_note) values (?, ?, ?, ?, ?)",
                     {Variant(booking.account), Variant(booking.maker), Variant(booking.amount),
                      Variant(booking.kind), Variant(booking.note)});
  return true;
}

void AutoBank(Connection& connection, const Booking& booking) {
  Transaction transaction(connection);
  // No floor is passed, so a low balance does not refuse the booking and the result is not
  // checked; a missing account throws before Commit.
  PostBooking(connection, booking);
  transaction.Commit();
}

void AutoBank(Connection& connection, const Booking& booking, const AuditEntry& audit) {
  Transaction transaction(connection);
  PostBooking(connection, booking);
  // After the booking, so a throw from it leaves no audit row; a throw here undoes the booking as
  // well.
  RecordAudit(connection, BookingAudit(audit, booking));
  transaction.Commit();
}

AuditEntry BookingAudit(AuditEntry base, const Booking& booking) {
  // base is a copy, so the caller's entry stays unchanged; its before text is kept as given.
  base.action = kAuditBooking;
  base.target = booking.account;
  base.after = "kind=" + booking.kind + " amount=" + booking.amount.ToString() + " maker=" +
               std::to_string(booking.maker) + " note=" + booking.note;
  return base;
}

Booking BookingFromArgs(Args& args) {
  Booking booking;
  booking.account = MemberId(Arg(args, 0));
  booking.maker = MemberId(Arg(args, 1));
  booking.amount = Arg(args, 2).ToCurrency();
  booking.kind = Arg(args, 3).TextOrEmpty();
  booking.note = Arg(args, 4).TextOrEmpty();
  return booking;
}

}  // namespace velmora
