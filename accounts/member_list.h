// Walking a list of members for the lock and sweep components: the query goes into a fresh
// CurrentPage().recordset (keyset, read-only), every `m_name` is handed over trimmed of spaces at
// both ends in the order the database returns the rows, and the recordset is closed after the walk.
//
//   std::vector<std::string> names = ReadMemberNames("select m_name from member where m_lock=?",
//   {Variant(1)});
//
// Failure: statement failures throw velmora::Error kDatabase.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"

namespace velmora {

std::vector<std::string> ReadMemberNames(std::string_view sql, const std::vector<Variant>& params = {});

// Removes spaces at both ends.
std::string TrimSpaces(std::string_view text);

}  // namespace velmora
