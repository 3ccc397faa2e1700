/*
 * Shows a member's account view and, when the query says "save", first changes the end of the
 * member's term and charges for it. UserInfo1 checks the caller's right to the member, ChangeTerm
 * does the charge in one transaction, and the view opens only if that succeeded. The remaining
 * methods look up single member fields or post a booking for the page.
 */
#include "accounts/admin_userinfo1.h"

#include <string>

#include "accounts/account_access.h"
#include "accounts/account_messages.h"
#include "accounts/audit_log.h"
#include "accounts/auto_bank.h"
#include "accounts/booking_commit.h"
#include "accounts/get_name.h"
#include "accounts/member_field.h"
#include "accounts/term_charge.h"
#include "accounts/term_date.h"
#include "accounts/typed_amount.h"
#include "accounts/used_key.h"
#include "framework/once_key.h"
#include "framework/request_guards.h"
#include "framework/state_change_guard.h"
#include "platform/error.h"

namespace velmora {

admin_userinfo1::admin_userinfo1() : MemberViewComponent("admin_userinfo1") {
  AddMethod("userinfo1", [this](Args& args) {
    UserInfo1(Arg(args, 0));
    return Variant();
  });
  AddMethod("GetAgent", [this](Args& args) {
    return ReadMemberField(*page().connection, MemberId(Arg(args, 0)), "m_AgentName");
  });
  AddMethod("GetPrice", [this](Args& args) {
    return ReadMemberField(*page().connection, MemberId(Arg(args, 0)), "m_webprice");
  });
  AddMethod("GetName", [this](Args& args) { return GetName(*page().connection, MemberId(Arg(args, 0))); });
  AddMethod("AutoBank", [this](Args& args) {
    try {
      AutoBank(*page().connection, BookingFromArgs(args), PageAudit(page(), kAuditBooking, 0));
    } catch (const Error& e) {
      // Only an error that ShowUnknownOutcome does not take on is thrown further; nullopt is
      // passed because this call has no one-time key.
      if (!ShowUnknownOutcome(e, std::nullopt)) throw;
    }
    return Variant();
  });
}

void admin_userinfo1::UserInfo1(const Variant& member_id) {
  int32_t id = MemberId(member_id);
  if (!MayActOn(*page().connection, CallerOf(*page().session), id)) {
    ShowError(kNoAccessMessage);
    return;
  }
  // The change runs before the view opens, and a false result means the view is skipped.
  if (SafeQuery("action") == "save" && !ChangeTerm(id)) return;
  OpenMemberView(id);
}

bool admin_userinfo1::ChangeTerm(int32_t member_id) {
  DateTime old_expire = Variant::FromOptional(SafeForm("oldexpire")).ToDate();
  DateTime new_expire = NewTermDateFromForm();
  // Moving from 10 March to 9 March gives -1 and is refused; an unchanged date gives 0 and goes
  // on.
  if (old_expire.DaysUntil(new_expire) < 0) {
    ShowError(kEarlierTermMessage);
    return false;
  }
  Connection& connection = *page().connection;
  Transaction transaction(connection);
  // The same form sent again charges nothing: the first submission set the term the view shows.
  const std::optional<std::string> key = PostedOnceKey(*page().request);
  // The key belongs to the logged-in account that sent the form, not to the member whose term
  // changes.
  const int32_t sender = MemberId(page().session->Get("UserID"));
  if (key) {
    if (std::optional<UsedKey> used = FindUsedKey(connection, *key)) {
      // Returning true without a charge lets UserInfo1 open the view as after the first
      // submission.
      if (used->account == sender) return true;
      ShowError(kStateChangeRefusedMessage);
      return false;
    }
  }
  Money price;
  // The price field is read only when the term grows. From 10 to 11 March gives 1, so a price is
  // needed; with 0 days it stays at its default and txtWebPrice may be missing.
  if (old_expire.DaysUntil(new_expire) > 0) {
    const char* problem = nullptr;
    std::optional<Money> typed = ReadTypedPrice(SafeForm("txtWebPrice"), &problem);
    if (!typed) {
      ShowError(problem);
      return false;
    }
    price = *typed;
  }
  TermChargeResult charged =
      ChargeTerm(connection, {member_id, old_expire, new_expire, price}, PageAudit(page(), kAuditTerm, member_id));
  // ChargeTerm can still report an earlier term although the form's dates passed above; each other
  // failure is shown as the balance message.
  if (charged.outcome != TermChargeOutcome::kDone) {
    ShowError(charged.outcome == TermChargeOutcome::kEarlier ? kEarlierTermMessage : kTermBalanceMessage);
    return false;
  }
  // Recorded inside the same transaction as the charge, so a key is not kept for a charge that was
  // not committed.
  if (key) RecordUsedKey(connection, *key, sender, new_expire.ToSqlText());
  return CommitBooking(transaction, key);
}

}  // namespace velmora
