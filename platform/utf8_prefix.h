// Utf8Prefix: at most `max_bytes` bytes of UTF-8 text, cut before a character rather than inside
// one, for columns and messages of a bounded size.
//
//   Utf8Prefix("汉字", 4) == "汉"
#pragma once

#include <cstddef>
#include <string>

namespace velmora {

std::string Utf8Prefix(const std::string& text, size_t max_bytes);

}  // namespace velmora
