#include "accounts/admin_bankadd.h"

#include <string>

#include "accounts/account_access.h"
#include "accounts/account_messages.h"
#include "accounts/audit_log.h"
#include "accounts/auto_bank.h"
#include "accounts/booking_commit.h"
#include "accounts/get_name.h"
#include "accounts/member_field.h"
#include "accounts/typed_amount.h"
#include "accounts/used_key.h"
#include "framework/once_key.h"
#include "framework/request_guards.h"
#include "framework/session_actor.h"
#include "framework/text_length.h"
#include "framework/state_change_guard.h"

namespace velmora {

Admin_bankadd::Admin_bankadd() : PageComponent("Admin_bankadd") {
  AddMethod("bankadd", [this](Args& args) {
    BankAdd(Arg(args, 0));
    return Variant();
  });
  AddMethod("AutoBank", [this](Args& args) {
    try {
      AutoBank(*page().connection, BookingFromArgs(args), PageAudit(page(), kAuditBooking, 0));
    } catch (const Error& e) {
      if (!ShowUnknownOutcome(e, std::nullopt)) throw;
    }
    return Variant();
  });
  AddMethod("GetName", [this](Args& args) { return GetName(*page().connection, MemberId(Arg(args, 0))); });
}

void Admin_bankadd::BankAdd(const Variant& operator_id) {
  if (SafeQuery("action") != "save") return;
  const char* problem = nullptr;
  std::optional<Money> typed = ReadTypedAmount(SafeForm("txtMoney"), &problem);
  if (!typed) {
    ShowError(problem);
    return;
  }
  Money amount = *typed;
  if (amount <= Money()) {
    ShowError(kAmountMessage);
    return;
  }
  // The stored note adds the two accounts' names (50 characters each) to the typed one.
  if (!FitsColumn(SafeForm("txtNote").value_or(""), kMaxTypedNoteChars)) {
    ShowError(kNoteTooLongMessage);
    return;
  }
  PageContext& context = page();
  Connection& connection = *context.connection;
  int32_t session_account = MemberId(context.session->Get("UserID"));
  // The account that pays is the logged-in operator's own. After an administrator picked a working
  // member with "?userid=", the session's "UserID" (which the page passes) names that member, whose
  // balance must not pay for the administrator's bookings. Acting as a member is left as it is: there
  // the operator books as the member would.
  int32_t payer_id = MemberId(operator_id);
  if (const SessionActor who = ActorOf(*context.session);
      who.on_behalf_of == 0 && who.actor > 0 && who.actor != session_account &&
      (payer_id == session_account || payer_id == who.actor)) {
    session_account = who.actor;
    payer_id = who.actor;
  }

  // The member list of the page offers only the caller's own accounts, but the id comes back from
  // the browser: both sides of the booking must be accounts the caller may manage.
  std::string requested_kind = SafeForm("selType").value_or("");
  if (requested_kind == kDepositKind || requested_kind == kRefundKind || requested_kind == kDeductionKind) {
    Caller caller = CallerOf(*context.session);
    // Text that is no id refuses the request with a clear message (PanelId).
    int32_t target = MemberId(Variant::FromOptional(SafeForm("selMember")));
    if (!MayActOn(connection, caller, target) ||
        !MayActOn(connection, caller, payer_id)) {
      ShowError(kNoAccessMessage);
      return;
    }
  }

  Transaction transaction(connection);
  // The same form sent again books nothing and answers as the first time.
  const std::optional<std::string> key = PostedOnceKey(*context.request);
  if (key) {
    if (std::optional<UsedKey> used = FindUsedKey(connection, *key)) {
      if (used->account != session_account) {
        ShowError(kStateChangeRefusedMessage);
      } else {
        context.response->Write(used->result);
      }
      return;
    }
  }
  Money balance = ReadMemberField(connection, session_account, "m_money").ToCurrency();
  if (balance - amount < Money()) {
    ShowError(kOperatorBalanceMessage);
    return;
  }
  std::string kind = SafeForm("selType").value_or("");
  std::string note = SafeForm("txtNote").value_or("");
  if (kind == kDepositKind || kind == kRefundKind) {
    int32_t payer = payer_id;
    int32_t member = MemberId(Variant::FromOptional(SafeForm("selMember")));
    std::string member_note = note + " " + GetName(connection, member).TextOrEmpty() + "<-" +
                              GetName(connection, payer).TextOrEmpty();
    std::string payer_note = note + " " + std::to_string(member) + "<-" + std::to_string(payer);
    PostBooking(connection, {member, payer, amount, kind, member_note});
    if (!PostBooking(connection, {payer, payer, -amount, kind, payer_note}, BalanceFloor::kZero)) {
      ShowError(kOperatorBalanceMessage);
      return;
    }
    RecordAudit(connection, BookingAudit(PageAudit(context, kAuditBooking, member), {member, payer, amount, kind, member_note}));
  } else if (kind == kDeductionKind) {
    int32_t payer = payer_id;
    int32_t member = MemberId(Variant::FromOptional(SafeForm("selMember")));
    std::string member_note = note + " " + GetName(connection, payer).TextOrEmpty() + "<-" +
                              GetName(connection, member).TextOrEmpty();
    PostBooking(connection, {member, payer, -amount, kind, member_note});
    RecordAudit(connection, BookingAudit(PageAudit(context, kAuditBooking, member), {member, payer, -amount, kind, member_note}));
  }
  const std::string answer =
      std::string(kBookedScriptOpen) + "\r" + kBookedScriptAlert + "\r" + kBookedScriptClose + "\r";
  if (key) RecordUsedKey(connection, *key, session_account, answer);
  if (!CommitBooking(transaction, key)) return;
  context.response->Write(answer);
}

}  // namespace velmora
