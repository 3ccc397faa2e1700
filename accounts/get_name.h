// GetName: the login name of an account, used to write readable ledger notes and offered to page
// scripts by admin_userinfo1, Admin_userinfo4 and Admin_bankadd.
//
//   std::string note = "自动：" + GetName(conn, agent_id).TextOrEmpty() + "<-" + ...;
//
// Failure: an id without a `member` row throws velmora::Error kNoCurrentRecord.
#pragma once

#include <cstdint>

#include "platform/database/connection.h"
#include "platform/variant.h"

namespace velmora {

// `m_name` of the account with that id, unchanged.
Variant GetName(Connection& connection, int32_t id);

}  // namespace velmora
