// The language editions that follow their member: accounts named like the member followed by
// "_Big5", "_Eng", "_Kor" or "_Jap". A password set for the member, a lock, an unlock, a renewal and
// a deletion of the member cover them too.
//
//   for (const EditionAccount& e : EditionsOf(db, member_id)) ...
//
// Only a member (level 1) whose own name carries no edition suffix has editions; for any other
// account, and for an id without a row, the list is empty.
// Failure: statement errors throw velmora::Error kDatabase. Thread-safety: one connection's thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/database/connection.h"

namespace velmora {

struct EditionAccount {
  int32_t id = 0;
  std::string name;
};

// True when the name ends with one of the edition suffixes (any letter case).
bool IsEditionName(std::string_view name);

std::vector<EditionAccount> EditionsOf(Connection& connection, int32_t member_id);

}  // namespace velmora
