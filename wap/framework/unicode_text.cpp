/*
 * Decodes UTF-8 one code point at a time, tests code points against the XML character set and
 * lower-cases text. ToLowerText chains the steps: NextCodePoint decodes and moves the index,
 * LowerCase maps, and the result is encoded again. The only state kept is the locale, made on
 * first use.
 */
#include "wap/framework/unicode_text.h"

#include <locale.h>
#include <wctype.h>

#include "platform/code_page.h"

namespace velmora::wap {
namespace {

// The C library's Unicode character classes, independent of the process's own locale.
locale_t Utf8CharacterClasses() {
  // Created once, even when first calls coincide, and kept for the life of the process. If the
  // system has no such locale this is null, and LowerCase then changes ASCII letters only.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

char32_t LowerCase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  const locale_t locale = Utf8CharacterClasses();
  if (locale == static_cast<locale_t>(nullptr)) return c;
  const wint_t lower = towlower_l(static_cast<wint_t>(c), locale);
  // Only a valid scalar value may come back into the text.
  if (lower > 0x10FFFF || (lower >= 0xD800 && lower <= 0xDFFF)) return c;
  return static_cast<char32_t>(lower);
}

}  // namespace

char32_t NextCodePoint(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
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
    return kReplacementCharacter;
  }
  // A sequence cut off by the end of the text gives up its lead byte only; the bytes after it are
  // read again on their own.
  if (i + length > text.size()) {
    ++i;
    return kReplacementCharacter;
  }
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return kReplacementCharacter;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // The minimum refuses overlong forms: C0 AF would decode to 0x2F, below 0x80, so a slash cannot
  // arrive in disguise.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacementCharacter;
  }
  i += length;
  return cp;
}

bool IsXmlChar(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string ToLowerText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) AppendUtf8(out, LowerCase(NextCodePoint(text, i)));
  return out;
}

}  // namespace velmora::wap
