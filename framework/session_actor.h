// Who acts in a control-panel session, as the audit log names it. The session's "UserID" is the
// account the session works on: the page start puts the member an administrator picks with
// `?userid=` there (page_lifecycle.h), and ActAsMember the member an operator acts as (keeping the
// operator's own values as "OperatorID", "OperatorCode", ...). Neither may make the member the actor
// of what the logged-in account does.
//
//   KeepLoginAccount(session, picked_id);   // by the page start, before it switches "Userid"
//   SessionActor who = ActorOf(session);    // who.actor acted; who.on_behalf_of when acting as another
//
// KeepLoginAccount keeps the administrator's own id as "LoginID" the first time it picks a working
// member, and the member picked as "LoginWorkingID". The kept id counts only while "UserID" (or,
// while acting as a member, "OperatorID") still is the member the page start put there and the
// session is an administrator's: a later login on the same session writes its own "UserID" and
// leaves the kept values behind as stale.
// Thread-safety: one request's thread (the session is the request's).
#pragma once

#include <cstdint>

#include "platform/host/state_store.h"

namespace velmora {

inline constexpr char kLoginIdKey[] = "LoginID";
inline constexpr char kLoginWorkingIdKey[] = "LoginWorkingID";

struct SessionActor {
  int32_t actor = 0;         // the logged-in account that acts; 0: none
  int32_t on_behalf_of = 0;  // the account it acts as (ActAsMember); 0: none
};

void KeepLoginAccount(Session& session, int32_t working_member);

SessionActor ActorOf(const Session& session);

}  // namespace velmora
