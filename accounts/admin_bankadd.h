// Admin_bankadd (velmora.Admin_bankadd): the bookings an operator makes from the control panel.
//
//   var bank = Server.CreateObject("velmora.Admin_bankadd");
//   bank.bankadd(Session("UserID"));    // query action=save; form txtMoney, selType, selMember, txtNote
//
// bankadd(strM_ID), strM_ID being the operator O (the account that pays), A the amount `txtMoney`
// and M the account `selMember`:
//   - A not greater than 0: refused (kAmountMessage);
//   - the balance of the session's "UserID" account below A: refused (kOperatorBalanceMessage), for
//     every kind of booking;
//   - "入账" (deposit) or "退款" (refund): +A booked to M with the note `txtNote` + " " + name(M) + "<-"
//     + name(O), then -A booked to O with the note `txtNote` + " " + M + "<-" + O;
//   - "扣款" (deduction): -A booked to M with the note `txtNote` + " " + name(O) + "<-" + name(M); O's
//     balance does not change;
//   - any other kind: nothing booked.
// After every call that passed both tests it writes a script alert, its three lines each ended by a
// carriage return alone.
//
// The balance test, the bookings and their balance changes of one call commit together or not at
// all. O's debit is made only while O's balance covers it, so concurrent calls never take an
// operator's balance below zero; a call that loses that race is refused like a low balance.
//
// Sent twice: a form carrying a one-time key (framework/once_key.h) books once; the same key sent
// again by the same account books nothing and writes the first answer again (by another account:
// refused with kStateChangeRefusedMessage). A commit that got no answer is shown as an unknown
// outcome with the key (booking_commit.h), never as a plain failure.
//
// AutoBank(strM_ID, strAdminID, money, strType, strNote) and GetName(strID): auto_bank.h, get_name.h.
// Failure: an amount or id that cannot be converted, or an account without a row, raises
// velmora::Error to the page and nothing is booked.
#pragma once

#include <cstddef>

#include "framework/page_component.h"

namespace velmora {

// The longest note the booking form takes: the ledger's note (500 characters) also holds the two
// accounts' names or ids.
inline constexpr size_t kMaxTypedNoteChars = 300;

class Admin_bankadd : public PageComponent {
 public:
  Admin_bankadd();

 private:
  void BankAdd(const Variant& operator_id);
};

}  // namespace velmora
