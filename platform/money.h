// Money: an exact amount with four decimal places, the range and precision of SQL Server money.
//
//   Money a = Money::Parse("0.10").value(), b = Money::Parse("0.20").value();
//   assert((a + b).ToString() == "0.3");
//
// Never passes through binary floating point. Thread-safety: a value type.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class Money {
 public:
  static constexpr int64_t kScale = 10000;

  constexpr Money() = default;
  static constexpr Money FromUnits(int64_t ten_thousandths) { return Money(ten_thousandths); }
  static constexpr Money FromWhole(int64_t whole) { return Money(whole * kScale); }

  // Parses a decimal text: optional sign, digits, optional "." and up to four more digits (more are
  // rounded half to even). Spaces around are allowed. Returns nullopt for anything else or overflow.
  static std::optional<Money> Parse(std::string_view text);

  constexpr int64_t units() const { return units_; }

  // Shortest decimal text: "12", "0.3", "-5.0125". No thousands separators.
  std::string ToString() const;
  // Fixed two decimals, rounded half away from zero: "12.00".
  std::string ToFixed2() const;

  Money operator+(Money o) const;  // REQUIRES: no overflow (throws velmora::Error kOverflow)
  Money operator-(Money o) const;
  Money operator*(int64_t n) const;
  Money operator-() const { return Money(-units_); }
  Money& operator+=(Money o) { return *this = *this + o; }
  Money& operator-=(Money o) { return *this = *this - o; }
  constexpr auto operator<=>(const Money&) const = default;

 private:
  constexpr explicit Money(int64_t units) : units_(units) {}
  int64_t units_ = 0;
};

}  // namespace velmora
