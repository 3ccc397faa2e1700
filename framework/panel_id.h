// PanelId: an id given to a control-panel page (a form or query field such as selMember or id, or
// the argument a page script passes on from one), read as a 32-bit signed number, so that accounts
// past 32767 are served. Absent counts as 0; numeric text is rounded (halves to the even neighbour),
// as the host's conversion does.
//
//   int32_t member = PanelId(Variant::FromOptional(SafeForm("selMember")));   // may throw InvalidPanelId
//
// Text that is no number, or a number outside the 32-bit range ("abc", "1e308", "9999999999999"),
// throws InvalidPanelId; the page components catch it and refuse the request through the error page
// with kInvalidIdMessage, so such an id never fails the page and never reaches a statement.
// Thread-safety: stateless.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/variant.h"

namespace velmora {

extern const char* const kInvalidIdMessage;

class InvalidPanelId : public Error {
 public:
  explicit InvalidPanelId(std::string description) : Error(err::kTypeMismatch, std::move(description)) {}
};

int32_t PanelId(const Variant& value);

}  // namespace velmora
