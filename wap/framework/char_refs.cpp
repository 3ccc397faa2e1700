#include "wap/framework/char_refs.h"

#include <cstdint>
#include <cstdio>

#include "wap/framework/unicode_text.h"

namespace velmora::wap {
namespace {

void AppendReference(std::string& out, uint32_t code_point) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "&#x%X;", code_point);
  out += hex;
}

}  // namespace

std::string ToCharRefs(std::string_view utf8_text) {
  std::string out;
  out.reserve(utf8_text.size() * 8);
  size_t i = 0;
  while (i < utf8_text.size()) {
    const char32_t cp = NextCodePoint(utf8_text, i);
    // A character XML does not allow may not stand even as a reference: it is left out.
    if (IsXmlChar(cp)) AppendReference(out, cp);
  }
  return out;
}

std::string ToCharRefs(const Variant& value) { return ToCharRefs(value.TextOrEmpty()); }

}  // namespace velmora::wap
