/*
 * Converts characters beyond U+FFFF between one four-byte UTF-8 sequence and two three-byte
 * surrogate halves, copying other bytes one at a time. ToEngineText sizes its buffer with
 * EngineTextSize and fills it with WriteEngineText, so both must recognise the same sequences,
 * which they do through FourByteAt. FromEngineText goes back through SurrogateAt.
 */
#include "server/pages/engine_text.h"

#include <cstdint>

namespace velmora {
namespace {

unsigned char Byte(std::string_view text, size_t i) { return static_cast<unsigned char>(text[i]); }
bool Continuation(std::string_view text, size_t i) { return i < text.size() && (Byte(text, i) & 0xC0) == 0x80; }

// The code point of a well-formed four-byte sequence at i, or 0 when there is none.
char32_t FourByteAt(std::string_view text, size_t i) {
  const unsigned char lead = Byte(text, i);
  if (lead < 0xF0 || lead > 0xF4) return 0;
  if (!Continuation(text, i + 1) || !Continuation(text, i + 2) || !Continuation(text, i + 3)) return 0;
  const char32_t cp = (static_cast<char32_t>(lead & 0x07) << 18) | (static_cast<char32_t>(Byte(text, i + 1) & 0x3F) << 12) |
                      (static_cast<char32_t>(Byte(text, i + 2) & 0x3F) << 6) | (Byte(text, i + 3) & 0x3F);
  // Refuses overlong forms and values past the Unicode range: F0 80 80 80 decodes to 0 and counts
  // as no sequence.
  return cp >= 0x10000 && cp <= 0x10FFFF ? cp : 0;
}

// The surrogate written as a three-byte sequence at i (ED A0..BF xx), or 0 when there is none.
char32_t SurrogateAt(std::string_view text, size_t i) {
  if (i + 2 >= text.size()) return 0;
  if (Byte(text, i) != 0xED || Byte(text, i + 1) < 0xA0 || Byte(text, i + 1) > 0xBF || !Continuation(text, i + 2)) {
    return 0;
  }
  // The second byte keeps its 0x20 bit, which becomes 0x800. ED A0 BD gives 0xD000 | 0x800 | 0x3D
  // = 0xD83D.
  return 0xD000 | (static_cast<char32_t>(Byte(text, i + 1) & 0x3F) << 6) | (Byte(text, i + 2) & 0x3F);
}

void PutThree(char32_t unit, char* out) {
  out[0] = static_cast<char>(0xE0 | (unit >> 12));
  out[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (unit & 0x3F));
}

}  // namespace

size_t EngineTextSize(std::string_view text) {
  size_t size = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    if (Byte(text, i) >= 0xF0 && FourByteAt(text, i) != 0) {
      size += 2;  // four bytes become six
      // With the loop's own ++i this passes all four bytes.
      i += 3;
    }
  }
  return size;
}

void WriteEngineText(std::string_view text, char* out) {
  for (size_t i = 0; i < text.size();) {
    if (const char32_t cp = Byte(text, i) >= 0xF0 ? FourByteAt(text, i) : 0) {
      // For U+1F600, v is 0xF600: v >> 10 is 0x3D, giving D83D, and v & 0x3FF is 0x200, giving
      // DE00.
      const char32_t v = cp - 0x10000;
      PutThree(0xD800 | (v >> 10), out);
      PutThree(0xDC00 | (v & 0x3FF), out + 3);
      out += 6;
      i += 4;
    } else {
      *out++ = text[i++];
    }
  }
}

std::string ToEngineText(std::string_view text) {
  std::string out(EngineTextSize(text), '\0');
  WriteEngineText(text, out.data());
  return out;
}

std::string FromEngineText(std::string_view text) {
  // Every encoded surrogate starts with ED, so text without that byte needs no scan.
  if (text.find('\xED') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t unit = SurrogateAt(text, i);
    if (unit == 0) {
      out += text[i++];
      continue;
    }
    // Only a high half looks for a partner; a low half that comes first is a lone one.
    const char32_t low = unit < 0xDC00 ? SurrogateAt(text, i + 3) : 0;
    if (low >= 0xDC00) {
      const char32_t cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
      i += 6;
    } else {
      // Three bytes replace three and a pair shrinks from six to four, so the reserved size is
      // enough.
      out += "\xEF\xBF\xBD";
      i += 3;
    }
  }
  return out;
}

}  // namespace velmora
