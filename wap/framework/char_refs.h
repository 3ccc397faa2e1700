// ToCharRefs: the form in which the mobile pages write database texts: every UTF-16 code unit as a
// hexadecimal character reference, so the page text stays plain ASCII whatever the telephone's
// character handling.
//
//   ToCharRefs("A1")        == "&#x41;&#x31;"
//   ToCharRefs("首页")      == "&#x9996;&#x9875;"
//   ToCharRefs("\U0001F600") == "&#xD83D;&#xDE00;"   // a surrogate pair gives two references
//
// A value that is not text is taken in its default text form (numbers, dates); Empty and Null give
// empty text. Bytes that are not valid UTF-8 are taken as U+FFFD each. Throws only for a value
// that has no text form (an object or an array).
#pragma once

#include <string>
#include <string_view>

#include "platform/variant.h"

namespace velmora::wap {

std::string ToCharRefs(std::string_view utf8_text);
inline std::string ToCharRefs(const std::string& utf8_text) {
  return ToCharRefs(std::string_view(utf8_text));
}
inline std::string ToCharRefs(const char* utf8_text) { return ToCharRefs(std::string_view(utf8_text)); }
std::string ToCharRefs(const Variant& value);

}  // namespace velmora::wap
