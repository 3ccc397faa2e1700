// ToCharRefs: the form in which the mobile pages write database texts: every character as a
// hexadecimal character reference, so the page text stays plain ASCII whatever the telephone's
// character handling.
//
//   ToCharRefs("A1")        == "&#x41;&#x31;"
//   ToCharRefs("首页")      == "&#x9996;&#x9875;"
//   ToCharRefs("\U0001F600") == "&#x1F600;"   // one reference per character, also beyond U+FFFF
//   ToCharRefs("a\x01b")     == "&#x61;&#x62;" // characters XML forbids are left out
//
// A character outside the Basic Multilingual Plane is one reference, never two surrogate references,
// which XML forbids. The control characters other than TAB, LF and CR, and U+FFFE and U+FFFF, cannot
// stand in an XML document even as references, so they are left out.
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
