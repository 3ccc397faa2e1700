// Text helpers of the website generator: trimming as the generated files expect it, plain
// replacement, and the quoting of values placed inside the string literals of generated scripts.
//
//   TrimSpaces("  a b ")               == "a b"        // spaces only; tabs and line ends stay
//   ReplaceAll("x⑨t⑨x", "⑨t⑨", "T")    == "xTx"
//   VbsStringText("say \"hi\"\r\n")     == "say \"\"hi\"\""
//   JsStringText("Tom's \\ page", '\'') == "Tom\\'s \\\\ page"
//
// All functions are pure; text is UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/variant.h"

namespace velmora::generator {

// Removes leading and trailing space characters (U+0020 only).
std::string TrimSpaces(std::string_view text);
// A database value as trimmed text; Null and Empty give "".
std::string TrimmedText(const Variant& value);
// Replaces every occurrence of from (exact, case-sensitive) by to, scanning left to right.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// A value for a double-quoted VBScript string: each double quote doubled, CR and LF removed.
std::string VbsStringText(std::string_view value);
// A value for a JavaScript string literal framed by quote: backslash, the quote character and line
// terminators are escaped, so the generated script stays valid whatever the value holds. Text without
// those characters comes back unchanged.
std::string JsStringText(std::string_view value, char quote);
// Text without CR and LF, for values placed in a one-line script comment.
std::string OneLine(std::string_view value);

}  // namespace velmora::generator
