#include "server/http/http_date.h"

#include <cstdint>
#include <cstdio>

#include "server/http/header_text.h"

namespace velmora {

// Made by arithmetic on the days since 1970 (the proleptic Gregorian calendar), not by gmtime_r and
// strftime: every answer carries a date, and glibc's gmtime_r takes a process-wide lock that the
// event loops would otherwise share for each one.
std::string FormatHttpDate(std::time_t t) {
  static constexpr const char* kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int64_t days = static_cast<int64_t>(t) / 86400;
  int64_t seconds = static_cast<int64_t>(t) % 86400;
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  const int64_t weekday = ((days % 7) + 7) % 7;  // 1970-01-01 was a Thursday
  // Civil date from days: eras of 400 years from 0000-03-01.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04lld %02d:%02d:%02d GMT", kDays[weekday], static_cast<int>(day),
                kMonths[month - 1], static_cast<long long>(year), static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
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
