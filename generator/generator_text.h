// Text helpers of the website generator: trimming as the generated files expect it, plain
// replacement, and the quoting of values placed inside the string literals of generated scripts.
//
//   TrimSpaces("  a b ")               == "a b"        // spaces only; tabs and line ends stay
//   ReplaceAll("x⑨t⑨x", "⑨t⑨", "T")    == "xTx"
//   VbsStringText("say \"hi\"\r\n")     == "say \"\"hi\"\""
//   VbsStringText("50%>")              == "50%\" & \">"    // "50%" & ">" once framed in quotes
//   AspPageText("<% x %>")             == "&lt;% x %>"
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
// A value for a double-quoted VBScript string: each double quote doubled, CR and LF removed, and
// each "%>" (which would end the script block even inside a string) split into the two strings
// "%" & ">", so that the value stays data of one expression whatever it holds.
std::string VbsStringText(std::string_view value);
// A value placed into the literal text of a page the host runs (".asp"): it can never open a script
// block or an include there. "<%" becomes "&lt;%", "<!--" before "#" (an include directive) becomes
// "&lt;!--", and at the value's edges, where it meets the page's text or the next value, a trailing
// "<" (or "<!", "<!-", "<!--") becomes "&lt;" and a leading "%" or "#" its character reference.
// Text without those characters comes back unchanged.
std::string AspPageText(std::string_view value);
// True for the file names the host runs as pages (extension ".asp" in any letter case).
bool IsAspPageName(std::string_view file);
// A value for a JavaScript string literal framed by quote: backslash, the quote character and line
// terminators are escaped, so the generated script stays valid whatever the value holds. Text without
// those characters comes back unchanged.
std::string JsStringText(std::string_view value, char quote);
// Text without CR and LF, for values placed in a one-line script comment.
std::string OneLine(std::string_view value);

}  // namespace velmora::generator
