// HTTP dates (RFC 1123 form, always GMT), for Last-Modified, If-Modified-Since, Expires and Date.
//
//   FormatHttpDate(784111777) == "Sun, 06 Nov 1994 08:49:37 GMT"
//   ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT") == 784111777
//
// Failure: ParseHttpDate gives nullopt for any other form. Thread-safety: stateless.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

std::string FormatHttpDate(std::time_t t);
std::optional<std::time_t> ParseHttpDate(std::string_view text);

}  // namespace velmora
