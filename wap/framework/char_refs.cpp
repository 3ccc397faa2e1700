#include "wap/framework/char_refs.h"

#include <cstdint>
#include <cstdio>

namespace velmora::wap {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i], advancing i; malformed sequences give U+FFFD for one byte.
char32_t NextCodePoint(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  size_t length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + length > text.size()) {
    ++i;
    return kReplacement;
  }
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += length;
  return cp;
}

void AppendReference(std::string& out, uint32_t code_unit) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "&#x%X;", code_unit);
  out += hex;
}

}  // namespace

std::string ToCharRefs(std::string_view utf8_text) {
  std::string out;
  out.reserve(utf8_text.size() * 8);
  size_t i = 0;
  while (i < utf8_text.size()) {
    char32_t cp = NextCodePoint(utf8_text, i);
    if (cp >= 0x10000) {
      uint32_t v = cp - 0x10000;
      AppendReference(out, 0xD800 + (v >> 10));
      AppendReference(out, 0xDC00 + (v & 0x3FF));
    } else {
      AppendReference(out, cp);
    }
  }
  return out;
}

std::string ToCharRefs(const Variant& value) { return ToCharRefs(value.TextOrEmpty()); }

}  // namespace velmora::wap
