/*
 * Converts between time_t and HTTP date text, in UTC both ways.
 */
#include "server/http/http_date.h"

#include "server/http/header_text.h"

namespace velmora {

std::string FormatHttpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

std::optional<std::time_t> ParseHttpDate(std::string_view text) {
  std::string s(TrimHeaderSpace(text));
  std::tm tm{};
  const char* end = strptime(s.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  // strptime succeeds even with text left over, so a date followed by anything else is turned away
  // here.
  if (end == nullptr || *end != '\0') return std::nullopt;
  return timegm(&tm);
}

}  // namespace velmora
