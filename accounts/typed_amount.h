// An amount of money typed into a control-panel form (a booking's amount, a yearly price): digits,
// optionally a minus sign before them and at most two decimals after a point, spaces around allowed,
// within the range of a money column. Absent or blank text is 0, as before.
//
//   const char* problem = nullptr;
//   std::optional<Money> amount = ReadTypedAmount(SafeForm("txtMoney"), &problem);
//   if (!amount) { ShowError(problem); return; }   // a clear message instead of a failed page
//
// Thread-safety: stateless.
#pragma once

#include <optional>
#include <string>

#include "platform/money.h"

namespace velmora {

extern const char* const kAmountFormatMessage;  // not a number, or more than two decimals
extern const char* const kAmountRangeMessage;   // beyond the money column's range

// The amount, or nullopt with *problem set to the message for the page.
std::optional<Money> ReadTypedAmount(const std::optional<std::string>& text, const char** problem);

}  // namespace velmora
