/*
 * Joins the three form fields with "-" and leaves it to Variant's date conversion to accept or
 * refuse the text.
 */
#include "accounts/term_date.h"

#include "framework/request_guards.h"
#include "platform/variant.h"

namespace velmora {

DateTime NewTermDate(const std::optional<std::string>& year, const std::optional<std::string>& month,
                     const std::optional<std::string>& day) {
  // An absent field counts as empty text, so three absent ones give "--".
  std::string text = year.value_or("") + "-" + month.value_or("") + "-" + day.value_or("");
  return Variant(text).ToDate();
}

DateTime NewTermDateFromForm() { return NewTermDate(SafeForm("year"), SafeForm("month"), SafeForm("day")); }

}  // namespace velmora
