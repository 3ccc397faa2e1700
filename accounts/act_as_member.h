// ActAsMember (velmora.ActAsMember): an operator opens a member's control panel as that member and
// comes back. The administrator may act as any member, an agent as its own members.
//
//   var act = Server.CreateObject("velmora.ActAsMember");
//   var problem = act.Begin(memberId);   // "" when the session now acts as the member
//   var problem = act.End();             // "" when the session is the operator's own again
//
// Begin keeps the operator's own session values ("UserID", "UserName", "UserCode", "WebSiteID") as
// "OperatorID", "OperatorName", "OperatorCode", "OperatorSite" and puts the member's in their place;
// End puts them back and removes the kept ones, so the operator's session comes back as it was.
// While "OperatorID" is set every audit row names the operator as actor and the member as the one
// acted for (audit_log.h PageAudit). The member's login registry row (table online) is neither
// written nor removed: the session keeps owning the operator's own row (the web host does not move
// a session acting for another to the member's name). Begin and End write the audit rows "login_as"
// and "login_as_end".
// Refusals return their message: a session already acting as someone, an account that is not a
// member (level below 2) or that the caller may not manage, no session to come back to.
// Both run only on a POST carrying the session's request token. Thread-safety: one request's thread.
#pragma once

#include <string>

#include "framework/page_component.h"

namespace velmora {

inline constexpr char kActAsRefusedMessage[] = "您无权以该会员的身份登录。";
inline constexpr char kActAsAlreadyMessage[] = "您已经在以会员的身份操作，请先返回自己的账号。";
inline constexpr char kActAsNotActingMessage[] = "当前没有以会员身份操作。";

class ActAsMember : public PageComponent {
 public:
  ActAsMember();

 private:
  std::string Begin(const Variant& member_id);
  std::string End();
};

}  // namespace velmora
