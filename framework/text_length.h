// TextLength: the length of UTF-8 text in characters, as the database's text columns count it
// (NVARCHAR(n) holds n characters on the embedded database and on PostgreSQL alike), so that a
// text can be measured against its column before the statement runs.
//
//   TextLength("abc")    // 3
//   TextLength("新闻")   // 2
//   FitsColumn(note, kMaxBookingNoteChars)
#pragma once

#include <cstddef>
#include <string_view>

namespace velmora {

inline size_t TextLength(std::string_view utf8) {
  size_t chars = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++chars;
  }
  return chars;
}

inline bool FitsColumn(std::string_view utf8, size_t column_chars) { return TextLength(utf8) <= column_chars; }

}  // namespace velmora
