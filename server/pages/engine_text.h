// EngineText: texts between the host (UTF-8) and the script engine, which keeps a character outside
// the basic multilingual plane as its UTF-16 surrogate pair, each half written as a three-byte
// sequence (CESU-8), as JScript counts it: "😀".length is 2, charCodeAt gives the two halves, and
// "\ud83d\ude00" is the same text as the literal.
//
//   ToEngineText("\xF0\x9F\x98\x80")            == "\xED\xA0\xBD\xED\xB8\x80"
//   FromEngineText("\xED\xA0\xBD\xED\xB8\x80")  == "\xF0\x9F\x98\x80"
//   FromEngineText("\xED\xA0\xBD")              == "\xEF\xBF\xBD"   // a lone half: U+FFFD
//
// Texts without such characters pass unchanged (and EngineTextSize says so without building one).
// Bytes that are not UTF-8 pass as they are.
// Thread-safety: stateless.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// The size of ToEngineText(text), computed without building it.
size_t EngineTextSize(std::string_view text);
// Writes ToEngineText(text) into out, which holds EngineTextSize(text) bytes.
void WriteEngineText(std::string_view text, char* out);
std::string ToEngineText(std::string_view text);

// The engine's text as UTF-8: surrogate pairs joined into one four-byte sequence, a lone surrogate
// (which UTF-8 cannot carry) written as U+FFFD.
std::string FromEngineText(std::string_view text);

}  // namespace velmora
