// GetAttrib: one per-member attribute of table `attrib`, read on the request's shared connection.
//
//   std::string style = GetAttrib("Type", member_id, "counter");   // "c3", or "Null" when absent
//
// Returns the first matching row's k_value with leading and trailing spaces removed (a NULL value
// gives ""), or the four-letter text "Null" when the member has no such attribute.
// Failure: a failing query throws velmora::Error. REQUIRES: CurrentPage() has an open connection.
#pragma once

#include <string>
#include <string_view>

#include "platform/database/connection.h"
#include "platform/variant.h"

namespace velmora {

inline constexpr std::string_view kNoAttrib = "Null";

std::string GetAttrib(std::string_view k_name, const Variant& m_id, std::string_view k_type);
// The same on a given connection.
std::string GetAttrib(Connection& connection, std::string_view k_name, const Variant& m_id,
                      std::string_view k_type);

}  // namespace velmora
