// The new end of a member's term as the term forms post it: the fields `year`, `month` and `day`
// joined with "-" as they come (no leading zeros added), then read as a date.
//
//   NewTermDate("2026", "3", "1") == DateTime::FromCivil(2026, 3, 1)
//   NewTermDate("2026", "2", "30")      // throws kTypeMismatch
//
// Failure: text that is no valid date throws velmora::Error kTypeMismatch, before anything is written.
#pragma once

#include <optional>
#include <string>

#include "platform/date_time.h"

namespace velmora {

DateTime NewTermDate(const std::optional<std::string>& year, const std::optional<std::string>& month,
                     const std::optional<std::string>& day);

// Reads the term form's fields through SafeForm and builds the date as above.
DateTime NewTermDateFromForm();

}  // namespace velmora
