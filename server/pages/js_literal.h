// JsStringLiteral: a JavaScript string literal (with quotes) holding a UTF-8 text exactly, for code
// the page engine generates.
//
//   JsStringLiteral("a\"b\n") == "\"a\\\"b\\n\""
//
// Thread-safety: pure function.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

std::string JsStringLiteral(std::string_view utf8);

}  // namespace velmora
