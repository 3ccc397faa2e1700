// Who may act on which account. The control panel's pages list only the accounts their caller may
// manage, but the ids come back from the browser; every component that changes an account checks
// the id it was given against the logged-in caller before it changes anything:
//   - the administrator (access level 6 and above) may act on every account;
//   - an agent (level 2 to 5) on the members whose m_AgentName is the agent's own id;
//   - every account on itself.
//
//   Caller caller = CallerOf(*page().session);
//   if (!MayActOn(*page().connection, caller, member_id)) { ShowError(kNoAccessMessage); return; }
//
// Failure: for anyone but the administrator MayActOn answers false for an id that names no account;
// the administrator's request goes on and fails where the account is read. Statement failures throw
// kDatabase.
// Thread-safety: none needed; reads the caller's session and the database.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/database/connection.h"
#include "platform/host/state_store.h"

namespace velmora {

inline constexpr int kAdministratorLevel = 6;

struct Caller {
  int32_t id = 0;     // the session's "UserID"; 0 when nobody is logged in
  int32_t level = 0;  // the session's "UserCode"
};

// The logged-in account of the session; {0, 0} when the session holds none.
Caller CallerOf(Session& session);

bool MayActOn(Connection& connection, const Caller& caller, int32_t account_id);
// True when the caller may act on every one of the ids.
bool MayActOnAll(Connection& connection, const Caller& caller, const std::vector<int32_t>& account_ids);

}  // namespace velmora
