// Reading one column of one account's `member` row, and turning an account id argument into the
// number that statements bind.
//
//   int32_t id = MemberId(args[0]);                          // throws InvalidPanelId on text that is no id
//   Variant name = ReadMemberField(conn, id, "m_name");       // throws when there is no such row
//
// Failure: a missing row throws velmora::Error kNoCurrentRecord naming the id; statement failures
// throw kDatabase. `column` is always a literal column name of `member`, never outside text.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/database/connection.h"
#include "platform/variant.h"

namespace velmora {

// An account id passed by a page script or read from a field (number or numeric text), as a 32-bit
// integer (PanelId). Throws InvalidPanelId for text that is no such number.
int32_t MemberId(const Variant& value);

// The value of `column` in the `member` row whose id is `id`, unchanged (Null stays Null).
Variant ReadMemberField(Connection& connection, int32_t id, std::string_view column);

}  // namespace velmora
