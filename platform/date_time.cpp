/*
 * Converts between civil dates and one signed count of seconds since 1970, and reads and writes
 * dates as text. Parse and Now both end in FromCivil, which turns the date into days and adds the
 * time. The accessors go the other way, splitting the count into days and a remainder by floor
 * division, and the text forms are built from them. Validation happens in Parse, so FromCivil
 * relies on its callers for ranges.
 */
#include "platform/date_time.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace velmora {
namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day comes last and month lengths follow one formula.
  // January and February belong to the year before: 1970-01-01 gives y 1969, era 4, yoe 369, doy
  // 306 and doe 135080.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01. In
  // the example, 4 * 146097 + 135080 - 719468 is 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month, day;
};

Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The divisions take out leap days so that 365 divides evenly. The last term matters only on the
  // era's final day: doe 146096 gives 145999 / 365 = 399, where without it the result would be
  // year 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

// C++ division truncates toward zero, which would put times before 1970 on the wrong day. Second
// -1 must give day -1, so that hour() sees 86399 seconds left and returns 23.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month indexes the table unchecked, so callers must have established 1..12 first.
unsigned DaysInMonth(int64_t y, unsigned m) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Reads 1 to max_digits digits.
bool ReadNumber(std::string_view s, size_t& i, int max_digits, int& out) {
  // The index stops after max_digits even if more digits follow; the caller's next check then
  // meets the surplus digit and refuses it, as in "2024-01-123".
  int n = 0, count = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && count < max_digits) {
    n = n * 10 + (s[i++] - '0');
    ++count;
  }
  out = n;
  return count > 0;
}

}  // namespace

DateTime DateTime::FromCivil(int year, int month, int day, int hour, int minute, int second) {
  return DateTime(DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second);
}

DateTime DateTime::Now() {
  std::time_t t = std::time(nullptr);
  // The local time of the last second this thread asked for: localtime_r takes the C library's
  // one time zone lock (and may look at the zone file), which every page thread would contend for.
  thread_local std::time_t last_second = -1;
  thread_local std::tm last{};
  // Calls within the same second reuse this thread's broken-down time, so the library is asked at
  // most once per change of second.
  if (t != last_second) {
    std::tm tm{};
    localtime_r(&t, &tm);
    last = tm;
    last_second = t;
  }
  const std::tm& tm = last;
  return FromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::optional<DateTime> DateTime::Parse(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  std::string_view s = text.substr(b, e - b);
  size_t i = 0;
  int y, m, d, hh = 0, mi = 0, ss = 0;
  // The index test demands exactly four digits, so "24-01-02" is refused rather than read as year
  // 24.
  if (!ReadNumber(s, i, 4, y) || i != 4) return std::nullopt;
  if (i >= s.size() || (s[i] != '-' && s[i] != '/')) return std::nullopt;
  // The second separator must equal the first: "2024-1/2" fails.
  char sep = s[i++];
  if (!ReadNumber(s, i, 2, m) || i >= s.size() || s[i] != sep) return std::nullopt;
  ++i;
  if (!ReadNumber(s, i, 2, d)) return std::nullopt;
  if (i < s.size()) {
    if (s[i] != ' ' && s[i] != 'T') return std::nullopt;
    while (i < s.size() && (s[i] == ' ' || s[i] == 'T')) ++i;
    if (!ReadNumber(s, i, 2, hh) || i >= s.size() || s[i] != ':') return std::nullopt;
    ++i;
    if (!ReadNumber(s, i, 2, mi)) return std::nullopt;
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (!ReadNumber(s, i, 2, ss)) return std::nullopt;
      if (i < s.size() && s[i] == '.') {  // fractions of a second are dropped
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
      }
    }
    if (i != s.size()) return std::nullopt;
  }
  // The order matters: the month is checked before DaysInMonth uses it as an index. A leap second
  // written as 60 is refused.
  if (m < 1 || m > 12 || d < 1 || static_cast<unsigned>(d) > DaysInMonth(y, m) || hh > 23 || mi > 59 ||
      ss > 59) {
    return std::nullopt;
  }
  return FromCivil(y, m, d, hh, mi, ss);
}

int DateTime::year() const { return static_cast<int>(CivilFromDays(FloorDiv(seconds_, 86400)).year); }
int DateTime::month() const { return static_cast<int>(CivilFromDays(FloorDiv(seconds_, 86400)).month); }
int DateTime::day() const { return static_cast<int>(CivilFromDays(FloorDiv(seconds_, 86400)).day); }
int DateTime::hour() const { return static_cast<int>((seconds_ - FloorDiv(seconds_, 86400) * 86400) / 3600); }
int DateTime::minute() const { return static_cast<int>((seconds_ - FloorDiv(seconds_, 3600) * 3600) / 60); }
int DateTime::second() const { return static_cast<int>(seconds_ - FloorDiv(seconds_, 60) * 60); }

DateTime DateTime::Date() const { return DateTime(FloorDiv(seconds_, 86400) * 86400); }

// Both sides are floored before subtracting, so 23:59:59 to the next midnight counts as 1 day
// although one second passed.
int64_t DateTime::DaysUntil(DateTime other) const {
  return FloorDiv(other.seconds_, 86400) - FloorDiv(seconds_, 86400);
}

std::string DateTime::ToSqlText() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year(), month(), day(), hour(), minute(),
                second());
  return buf;
}

std::string DateTime::ToString() const {
  std::string s = ToSqlText();
  if (seconds_ % 86400 == 0) s.resize(10);
  return s;
}

std::string DateTime::ToHttpDate() const {
  // Starts at Thursday because day 0, 1970-01-01, was one.
  static const char* kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int64_t days = FloorDiv(seconds_, 86400);
  // The remainder is negative for days before 1970; adding 7 keeps the index in range, so day -1
  // gives 6, Wednesday.
  int64_t wd = ((days % 7) + 7) % 7;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[wd], day(), kMonths[month() - 1],
                year(), hour(), minute(), second());
  return buf;
}

}  // namespace velmora
