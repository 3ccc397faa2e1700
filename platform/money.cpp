/*
 * Does exact decimal arithmetic on a 64-bit count of ten-thousandths, so 1.5 is held as 15000.
 * Parse and the two formatters work in 128 bits, which leaves room for scaling and for negating
 * the smallest value. Overflow is reported in two ways: Parse returns nullopt, while the operators
 * throw through ThrowOverflow.
 */
#include "platform/money.h"

#include <cctype>
#include <cstdlib>
#include <limits>

#include "platform/error.h"

namespace velmora {
namespace {

[[noreturn]] void ThrowOverflow() { throw Error(err::kOverflow, "Overflow"); }

}  // namespace

std::optional<Money> Money::Parse(std::string_view text) {
  size_t i = 0, n = text.size();
  while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  while (n > i && std::isspace(static_cast<unsigned char>(text[n - 1]))) --n;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  __int128 whole = 0;
  int digits = 0;
  for (; i < n && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    whole = whole * 10 + (text[i] - '0');
    // Checking after each digit keeps whole small enough that neither the next step nor the
    // scaling by kScale can overflow 128 bits.
    if (whole > std::numeric_limits<int64_t>::max()) return std::nullopt;
  }
  __int128 fraction = 0;
  int fraction_digits = 0;
  // Stays -1 until a fifth decimal is seen; sticky then records whether a later one is nonzero.
  int round_digit = -1;
  bool sticky = false;
  if (i < n && text[i] == '.') {
    for (++i; i < n && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
      int d = text[i] - '0';
      if (fraction_digits < 4) {
        fraction = fraction * 10 + d;
        ++fraction_digits;
      } else if (round_digit < 0) {
        round_digit = d;
      } else if (d != 0) {
        sticky = true;
      }
    }
  }
  // digits counts both sides of the point, so "5." and ".5" pass while "." and "-" fail. Leftover
  // characters, as in "1,000", fail too.
  if (i != n || digits == 0) return std::nullopt;
  // Pads the fraction to four places: "1.5" turns 5 into 5000.
  for (; fraction_digits < 4; ++fraction_digits) fraction *= 10;
  __int128 units = whole * kScale + fraction;
  // Half to even on the fifth decimal and beyond.
  if (round_digit > 5 || (round_digit == 5 && (sticky || (units % 2) == 1))) ++units;
  if (negative) units = -units;
  // Tested after the sign is applied, because the negative range reaches one unit further than the
  // positive.
  if (units > std::numeric_limits<int64_t>::max() || units < std::numeric_limits<int64_t>::min()) {
    return std::nullopt;
  }
  return Money(static_cast<int64_t>(units));
}

std::string Money::ToString() const {
  bool negative = units_ < 0;
  unsigned __int128 abs = negative ? -static_cast<__int128>(units_) : units_;
  uint64_t whole = static_cast<uint64_t>(abs / kScale);
  uint64_t frac = static_cast<uint64_t>(abs % kScale);
  std::string out = negative ? "-" : "";
  out += std::to_string(whole);
  if (frac != 0) {
    std::string f = std::to_string(frac);
    // Restores leading zeros lost in the number: 50125 units leave 125, which becomes "0125" and
    // gives "5.0125".
    f.insert(0, 4 - f.size(), '0');
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out;
}

std::string Money::ToFixed2() const {
  bool negative = units_ < 0;
  unsigned __int128 abs = negative ? -static_cast<__int128>(units_) : units_;
  // 12350 units give 12400 / 100 = 124, so "1.24"; 12349 give "1.23".
  abs = (abs + 50) / 100;  // hundredths, half away from zero
  uint64_t whole = static_cast<uint64_t>(abs / 100);
  uint64_t cents = static_cast<uint64_t>(abs % 100);
  std::string c = std::to_string(cents);
  if (c.size() < 2) c.insert(0, "0");
  // The sign is dropped when the amount rounds to nothing: -40 units print as "0.00".
  return (negative && abs != 0 ? "-" : "") + std::to_string(whole) + "." + c;
}

Money Money::operator+(Money o) const {
  int64_t r;
  if (__builtin_add_overflow(units_, o.units_, &r)) ThrowOverflow();
  return Money(r);
}

Money Money::operator-(Money o) const {
  int64_t r;
  if (__builtin_sub_overflow(units_, o.units_, &r)) ThrowOverflow();
  return Money(r);
}

// The factor is a plain integer, so the product is already in ten-thousandths and needs no
// rescaling.
Money Money::operator*(int64_t n) const {
  int64_t r;
  if (__builtin_mul_overflow(units_, n, &r)) ThrowOverflow();
  return Money(r);
}

}  // namespace velmora
