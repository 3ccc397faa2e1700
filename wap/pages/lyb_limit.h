// lyb_limit (wap.lyb_limit): how often visitors may write in members' guestbooks. The guestbook's
// form page ("/wap/newly.asp") asks it before it stores a message:
//
//   var limit = Server.CreateObject("wap.lyb_limit");
//   var refusal = limit.Admit(userid);   // "": store the message now (it has been counted)
//   if (refusal !== "") { ... show refusal on the form ... }
//
// One client address may write at most kPostsPerPair messages in kWindowMinutes into one member's
// guestbook, and at most kPostsPerAddress into all guestbooks together. The posts are counted in
// the table `wap_lyb_post` with the database clock, so that every page process and every host of
// an installation counts the same posts; each post is recorded before it is counted, so that posts
// arriving at once cannot all slip under the limit. Rows older than a day are removed.
//
// The component opens its own connection with the mobile library's settings (wap_database_session.h)
// and writes nothing to the response. Failure: statement errors reach the page.
#pragma once

#include <cstdint>
#include <string>

#include "platform/component/component.h"

namespace velmora::wap {

extern const char* const kGuestbookTooOftenMessage;

class lyb_limit : public ComponentBase {
 public:
  lyb_limit();

  static constexpr int64_t kPostsPerPair = 5;
  static constexpr int64_t kPostsPerAddress = 20;
  static constexpr int32_t kWindowMinutes = 10;

  void OnStartPage(ScriptingContext& context) override;
  void OnEndPage() override;

 private:
  std::string Admit(int32_t member_id);

  bool started_ = false;
};

}  // namespace velmora::wap
