// An amount of money typed into a control-panel form: digits, optionally a minus sign before them
// and decimals after a point, spaces around allowed, within the range of a money column. A booking's
// amount has at most two decimals; a price (a yearly price) up to the four that its column holds, so
// that a stored price which a form shows again is taken back as it is. Absent or blank text is 0,
// as before.
//
//   const char* problem = nullptr;
//   std::optional<Money> amount = ReadTypedAmount(SafeForm("txtMoney"), &problem);
//   if (!amount) { ShowError(problem); return; }   // a clear message instead of a failed page
//   std::optional<Money> price = ReadTypedPrice(SafeForm("txtWebPrice"), &problem);
//
// Thread-safety: stateless.
#pragma once

#include <optional>
#include <string>

#include "platform/money.h"

namespace velmora {

extern const char* const kAmountFormatMessage;  // not a number, or more than two decimals
extern const char* const kPriceFormatMessage;   // not a number, or more than four decimals
extern const char* const kAmountRangeMessage;   // beyond the money column's range

// The amount, or nullopt with *problem set to the message for the page.
std::optional<Money> ReadTypedAmount(const std::optional<std::string>& text, const char** problem);
// The same for a price, with up to four decimals.
std::optional<Money> ReadTypedPrice(const std::optional<std::string>& text, const char** problem);

}  // namespace velmora
