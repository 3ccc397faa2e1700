/*
 * Lists and changes the guestbook messages of one site, and the site's setting to hold new ones.
 * OnPageStarted takes the site's owner once, and the methods on stored data answer with an empty
 * value or -1 when there is none. The methods that change a message name both its id and the
 * owner's id in their statements, so a message of another site looks the same as a missing one.
 * The audit row is written in the same transaction as the change, and a return before the commit
 * leaves both out.
 */
#include "tools/guestbook_moderation.h"

#include <memory>

#include "accounts/audit_log.h"
#include "framework/page_context.h"
#include "platform/component/dispatch.h"
#include "platform/database/connection.h"
#include "platform/database/recordset.h"
#include "platform/host/request.h"
#include "tools/site_content.h"

namespace velmora {
namespace {

constexpr size_t kMaxReplyChars = 2000;

size_t Utf8Chars(const std::string& text) {
  size_t chars = 0;
  // Continuation bytes (10xxxxxx) are skipped, so a Chinese character of three bytes counts as
  // one.
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  return chars;
}

}  // namespace

GuestbookModeration::GuestbookModeration() : PageComponent("GuestbookModeration") {
  AddMethod("Posts", [this](Args&) { return Posts(); });
  AddMethod("Hide", [this](Args& args) { return Variant(SetState(Arg(args, 0), kGuestbookHidden)); });
  AddMethod("Show", [this](Args& args) { return Variant(SetState(Arg(args, 0), kGuestbookShown)); });
  AddMethod("Remove", [this](Args& args) { return Variant(Remove(Arg(args, 0))); });
  AddMethod("Answer", [this](Args& args) { return Variant(Answer(Arg(args, 0))); });
  AddMethod("SetHold", [this](Args& args) { return Variant(SetHold(Arg(args, 0))); });
  AddMethod("Hold", [this](Args&) { return Variant(Hold()); });
  AddMethod("ReplyText", [](Args& args) { return Variant(TypedText(Arg(args, 0).TextOrEmpty())); });
}

void GuestbookModeration::OnPageStarted() { owner_ = TakeSiteOwner(); }

Variant GuestbookModeration::Posts() {
  if (!owner_) return Variant();
  return Variant(std::shared_ptr<Dispatch>(page().connection->Query(
      "select id, lyr, title, content, lytime, hf, hftime, lystate from wap_lyb where userid=? order by id desc",
      {Variant(owner_->id)})));
}

void GuestbookModeration::Audit(const std::string& act, int32_t id) {
  AuditEntry entry = PageAudit(page(), kAuditGuestbook, owner_->id);
  // SetHold passes id 0 and gets "act=hold"; hiding message 12 gives "act=hide message=12".
  entry.after = "act=" + act + (id > 0 ? " message=" + std::to_string(id) : "");
  RecordAudit(*page().connection, entry);
}

std::string GuestbookModeration::SetState(const Variant& id_value, int state) {
  if (!owner_) return "";
  std::optional<int32_t> id = ParsePlainId(id_value.TextOrEmpty());
  if (!id) return kGuestbookMissingMessage;
  Connection& db = *page().connection;
  Transaction transaction(db);
  // The old state is read before the update overwrites it, because the audit word depends on it:
  // showing a message in state 2 is logged as "approve", one in state 1 as "show".
  const Variant before =
      db.Scalar("select lystate from wap_lyb where id=? and userid=?", {Variant(*id), Variant(owner_->id)});
  if (before.IsEmptyOrNull() ||
      db.Execute("update wap_lyb set lystate=? where id=? and userid=?",
                 {Variant(int32_t(state)), Variant(*id), Variant(owner_->id)}) == 0) {
    return kGuestbookMissingMessage;
  }
  // Showing a held message is its approval.
  Audit(state == kGuestbookHidden ? "hide" : before.ToLong() == kGuestbookHeld ? "approve" : "show", *id);
  transaction.Commit();
  return "";
}

std::string GuestbookModeration::Remove(const Variant& id_value) {
  if (!owner_) return "";
  std::optional<int32_t> id = ParsePlainId(id_value.TextOrEmpty());
  if (!id) return kGuestbookMissingMessage;
  Transaction transaction(*page().connection);
  // The count of deleted rows tells whether the message was there, so no query is needed
  // beforehand.
  if (page().connection->Execute("delete from wap_lyb where id=? and userid=?",
                                 {Variant(*id), Variant(owner_->id)}) == 0) {
    return kGuestbookMissingMessage;
  }
  Audit("remove", *id);
  transaction.Commit();
  return "";
}

std::string GuestbookModeration::Answer(const Variant& id_value) {
  if (!owner_) return "";
  std::optional<int32_t> id = ParsePlainId(id_value.TextOrEmpty());
  if (!id) return kGuestbookMissingMessage;
  std::string reply = page().request->Form().Item("reply").value_or("");
  const size_t first = reply.find_first_not_of(" \t\r\n");
  reply = first == std::string::npos ? "" : reply.substr(first, reply.find_last_not_of(" \t\r\n") - first + 1);
  // The length is measured on the trimmed text before MarkupText, so the entities it adds do not
  // count against the 2000.
  if (Utf8Chars(reply) > kMaxReplyChars) return kGuestbookReplyTooLongMessage;
  Connection& db = *page().connection;
  Transaction transaction(db);
  // A blank reply clears the answer and its time together, and is logged as "unanswer".
  const int64_t changed =
      reply.empty()
          ? db.Execute("update wap_lyb set hf=null, hftime=null where id=? and userid=?",
                       {Variant(*id), Variant(owner_->id)})
          : db.Execute("update wap_lyb set hf=?, hftime=getdate() where id=? and userid=?",
                       {Variant(MarkupText(reply, true)), Variant(*id), Variant(owner_->id)});
  if (changed == 0) return kGuestbookMissingMessage;
  Audit(reply.empty() ? "unanswer" : "answer", *id);
  transaction.Commit();
  return "";
}

std::string GuestbookModeration::SetHold(const Variant& hold) {
  if (!owner_) return "";
  // Anything but the text "1", an empty value included, releases the hold.
  const int32_t value = hold.TextOrEmpty() == "1" ? 1 : 0;
  Transaction transaction(*page().connection);
  if (page().connection->Execute("update wap_setting set lyb_hold=? where userid=?",
                                 {Variant(value), Variant(owner_->id)}) == 0) {
    return kGuestbookNoMobileSiteMessage;
  }
  Audit(value == 1 ? "hold" : "release", 0);
  transaction.Commit();
  return "";
}

int32_t GuestbookModeration::Hold() {
  if (!owner_) return -1;
  Variant hold = page().connection->Scalar("select lyb_hold from wap_setting where userid=?", {Variant(owner_->id)});
  // A missing setting row and a null value both answer -1.
  return hold.IsEmptyOrNull() ? -1 : static_cast<int32_t>(hold.ToLong());
}

}  // namespace velmora
