// DateTime: a civil date and time to the second, without time zone, as the database stores it.
//
// The default text form (used wherever a date is turned into text, as the host did) is
// "YYYY-MM-DD HH:MM:SS", shortened to "YYYY-MM-DD" when the time is midnight. The database stores
// dates as "YYYY-MM-DD HH:MM:SS" text (ToSqlText), which orders correctly as text.
//
// Thread-safety: a value type.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class DateTime {
 public:
  constexpr DateTime() = default;
  // REQUIRES: a valid civil date (month 1..12, day within the month), time within the day.
  static DateTime FromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  // Seconds since 1970-01-01 00:00:00 of the same civil clock.
  static constexpr DateTime FromSeconds(int64_t s) { return DateTime(s); }
  // The machine's local time now. Date tests in SQL use the database's clock instead.
  static DateTime Now();

  // Accepts "YYYY-MM-DD", "YYYY-M-D", "YYYY/M/D", each optionally followed by " H:MM" or " H:MM:SS"
  // (a "T" may stand for the space). Returns nullopt for anything else or an impossible date.
  static std::optional<DateTime> Parse(std::string_view text);

  int year() const;
  int month() const;
  int day() const;
  int hour() const;
  int minute() const;
  int second() const;
  constexpr int64_t seconds() const { return seconds_; }

  // Midnight of the same day.
  DateTime Date() const;
  DateTime AddDays(int64_t days) const { return DateTime(seconds_ + days * 86400); }
  DateTime AddSeconds(int64_t s) const { return DateTime(seconds_ + s); }
  // Calendar-day boundaries crossed from this to other (negative when other is earlier).
  int64_t DaysUntil(DateTime other) const;

  std::string ToString() const;    // the default text form
  std::string ToSqlText() const;   // "YYYY-MM-DD HH:MM:SS"
  // RFC 1123 form for HTTP headers, taking the value as UTC.
  std::string ToHttpDate() const;

  constexpr auto operator<=>(const DateTime&) const = default;

 private:
  constexpr explicit DateTime(int64_t s) : seconds_(s) {}
  int64_t seconds_ = 0;
};

}  // namespace velmora
