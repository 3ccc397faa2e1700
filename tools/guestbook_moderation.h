// GuestbookModeration (velmora.GuestbookModeration): the member's moderation of its mobile
// guestbook (table wap_lyb, which the mobile page wap.lyb shows): it lists the messages, hides,
// shows, deletes and answers them, and keeps the site's choice to hold new messages until the
// member approves them (wap_setting.lyb_hold; the visitors' form "/wap/newly.asp" stores a message
// held, wap_lyb.lystate 2, while it is set).
//
//   var book = Server.CreateObject("velmora.GuestbookModeration");  // the site of m_id, else the session's
//   var rs = book.Posts();              // id, lyr, title, content, lytime, hf, hftime, lystate; newest first
//   var problem = book.Hide(id);        // also Show(id) (approves a held one), Remove(id)
//   var problem = book.Answer(id);      // form: reply (empty: the answer is taken back)
//   var problem = book.SetHold(1);      // 1: hold new messages; 0: show them at once
//   var hold = book.Hold();             // 1 or 0; -1 while the site has no mobile site
//   var typed = book.ReplyText(rs("hf"));  // a stored answer as the text the member typed
//
// The changing methods run only on a POST with the session's request token (state_change_guard);
// they answer "" when done or the message to show, touch only the messages of the site they were
// given, and write a row of the audit log (action "guestbook", the site as its target; "approve"
// when a held message is shown). Visitors' texts are stored as typed (the mobile page escapes
// them); the member's answer is stored as markup, as the products' texts are (MarkupText: & < > "
// as entities, line breaks as <br />), since the mobile page writes the answer as stored.
// Who: the member itself, its agent, the administrator (tools/site_owner.h).
// Thread-safety: one request's thread.
#pragma once

#include <optional>
#include <string>

#include "framework/page_component.h"
#include "tools/site_owner.h"

namespace velmora {

inline constexpr char kGuestbookMissingMessage[] = "对不起，本留言本没有这条留言！";
inline constexpr char kGuestbookReplyTooLongMessage[] = "对不起，回复太长，不能超过2000个字！";
inline constexpr char kGuestbookNoMobileSiteMessage[] = "对不起，请先创建手机网站！";

// Message states in wap_lyb.lystate.
inline constexpr int kGuestbookShown = 0;
inline constexpr int kGuestbookHidden = 1;
inline constexpr int kGuestbookHeld = 2;

class GuestbookModeration : public PageComponent {
 public:
  GuestbookModeration();

 protected:
  void OnPageStarted() override;

 private:
  Variant Posts();
  std::string SetState(const Variant& id, int state);
  std::string Remove(const Variant& id);
  std::string Answer(const Variant& id);
  std::string SetHold(const Variant& hold);
  int32_t Hold();
  // The row of the audit log for a moderation step (message 0: the site's setting).
  void Audit(const std::string& act, int32_t id);

  std::optional<SiteOwner> owner_;
};

}  // namespace velmora
