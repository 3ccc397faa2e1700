/*
 * Escapes in one pass over the bytes: quotes, backslashes, control bytes and two Unicode line
 * separators are rewritten, the rest copied unchanged.
 */
#include "server/pages/js_literal.h"

#include <cstdio>

namespace velmora {

std::string JsStringLiteral(std::string_view utf8) {
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size(); ++i) {
    // Unsigned, because where char is signed a byte such as 0xE2 would be negative and pass the c
    // < 0x20 test below.
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          // Always two hex digits, so a digit following in the text stays separate: byte 0x01 then
          // "2" gives \x012.
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else if (c == 0xE2 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
          // U+2028 and U+2029 end a line inside a JavaScript string literal.
          out += static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          // With the loop's own ++i this passes all three bytes of the character.
          i += 2;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += "\"";
  return out;
}

}  // namespace velmora
