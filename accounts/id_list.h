// Member id lists as the member list page posts them: ids separated by commas, spaces allowed around
// them (ticked boxes of one name arrive joined by ", "), empty items ignored.
//
//   ParseIdList(" 3, 5,,7 ")  == {3, 5, 7}
//   ParseIdList(std::nullopt) == {}
//   ParseIdList("3,x")        // throws InvalidPanelId
//
// Failure: an item that is not a whole number, or one outside the 32-bit range, throws
// InvalidPanelId (framework/panel_id.h) naming it; the page refuses the request with a message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

std::vector<int32_t> ParseIdList(const std::optional<std::string>& text);

// "?, ?, ?" with `count` placeholders, for an "in (...)" list of bound values. REQUIRES: count > 0.
std::string Placeholders(size_t count);

// How many values one "in (...)" statement binds at most; longer lists run in several statements.
inline constexpr size_t kMaxListParameters = 400;

}  // namespace velmora
