// Unicode helpers of the mobile pages: stepping through UTF-8 text by code point, the characters an
// XML document may hold, and lower case for every letter (not only ASCII).
//
//   size_t i = 0; char32_t c = NextCodePoint("Ä", i);   // 0xC4, i == 2
//   IsXmlChar(0x01) == false;  IsXmlChar(0x1F600) == true
//   ToLowerText("FOTO_Ä.GIF") == "foto_ä.gif"
//
// Malformed UTF-8 is read as U+FFFD, one byte at a time. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace velmora::wap {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point at text[i], advancing i past it; i must be below text.size().
char32_t NextCodePoint(std::string_view text, size_t& i);
// True for the characters an XML 1.0 document may contain, as text or as a character reference:
// TAB, LF, CR, U+0020..U+D7FF, U+E000..U+FFFD, U+10000..U+10FFFF.
bool IsXmlChar(char32_t code_point);
// Every letter in its lower-case form (Unicode simple case mapping); malformed bytes become U+FFFD.
std::string ToLowerText(std::string_view utf8_text);

}  // namespace velmora::wap
