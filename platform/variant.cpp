#include "platform/variant.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/component/dispatch.h"
#include "platform/error.h"

namespace velmora {
namespace {

// These three never return, so a switch case may end in one of them without a return or break;
// making one return would let control fall into the next case.
[[noreturn]] void TypeMismatch() { throw Error(err::kTypeMismatch, "Type mismatch"); }
[[noreturn]] void Overflow() { throw Error(err::kOverflow, "Overflow"); }
[[noreturn]] void InvalidNull() { throw Error(err::kInvalidUseOfNull, "Invalid use of Null"); }

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// A decimal number in text: sign, digits, point, exponent. No hex, no "inf" or "nan".
std::optional<double> ParseNumber(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty()) return std::nullopt;
  // strtod alone would also take "0x10", "inf" and "nan"; this filter turns them away first, as x,
  // i and n are not in the set.
  for (char c : t) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) {
      return std::nullopt;
    }
  }
  std::string s(t);
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  // The whole text must be consumed: "1e" and "1-2" stop early and fail. "1e999" parses but
  // becomes infinite, so it is no number either.
  if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

double RoundHalfEven(double d) {
  double r = std::nearbyint(d);  // default rounding mode: to nearest, ties to even
  return r;
}

const DateTime kZeroDate = DateTime::FromCivil(1899, 12, 30);

}  // namespace

Variant Variant::Null() {
  Variant v;
  v.value_ = NullTag{};
  return v;
}

Variant Variant::FromArray(VariantArray items) {
  Variant v;
  v.value_ = std::make_shared<VariantArray>(std::move(items));
  return v;
}

Variant Variant::FromInt64(int64_t n) {
  if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max()) {
    return Variant(static_cast<int32_t>(n));
  }
  return Variant(static_cast<double>(n));
}

Variant Variant::FromOptional(const std::optional<std::string>& text) {
  return text ? Variant(*text) : Variant();
}

VarType Variant::type() const {
  // The entries must stand in the order of the alternatives of value_, because index() picks them
  // by position. A new alternative needs its entry at the same place, or later types are reported
  // wrongly.
  static constexpr VarType kTypes[] = {VarType::kEmpty,  VarType::kNull,     VarType::kBoolean, VarType::kInteger,
                                       VarType::kLong,   VarType::kDouble,   VarType::kCurrency, VarType::kDate,
                                       VarType::kString, VarType::kObject,   VarType::kArray};
  return kTypes[value_.index()];
}

bool Variant::IsNumeric() const {
  switch (type()) {
    case VarType::kEmpty:
    case VarType::kBoolean:
    case VarType::kInteger:
    case VarType::kLong:
    case VarType::kDouble:
    case VarType::kCurrency:
      return true;
    case VarType::kString:
      return ParseNumber(*As<std::string>()).has_value();
    default:
      return false;
  }
}

double Variant::ToDouble() const {
  switch (type()) {
    case VarType::kEmpty: return 0;
    case VarType::kNull: InvalidNull();
    // True is -1, not 1, so ToInteger and ToCurrency give -1 for it as well.
    case VarType::kBoolean: return *As<bool>() ? -1 : 0;
    case VarType::kInteger: return *As<int16_t>();
    case VarType::kLong: return *As<int32_t>();
    case VarType::kDouble: return *As<double>();
    case VarType::kCurrency: return static_cast<double>(As<Money>()->units()) / Money::kScale;
    case VarType::kDate: {
      const DateTime& d = *As<DateTime>();
      return static_cast<double>(d.seconds() - kZeroDate.seconds()) / 86400.0;
    }
    case VarType::kString: {
      auto n = ParseNumber(*As<std::string>());
      if (!n) TypeMismatch();
      return *n;
    }
    default: TypeMismatch();
  }
}

int16_t Variant::ToInteger() const {
  if (const int16_t* i = As<int16_t>()) return *i;
  double r = RoundHalfEven(ToDouble());
  // The range is tested after rounding: 32767.4 becomes 32767 and passes, 32767.5 becomes 32768
  // and overflows, and -32768.5 rounds to the even -32768 and passes.
  if (r < -32768.0 || r > 32767.0) Overflow();
  return static_cast<int16_t>(r);
}

int32_t Variant::ToLong() const {
  if (const int32_t* i = As<int32_t>()) return *i;
  if (const int16_t* i = As<int16_t>()) return *i;
  double r = RoundHalfEven(ToDouble());
  if (r < -2147483648.0 || r > 2147483647.0) Overflow();
  return static_cast<int32_t>(r);
}

Money Variant::ToCurrency() const {
  switch (type()) {
    case VarType::kCurrency: return *As<Money>();
    case VarType::kInteger: return Money::FromWhole(*As<int16_t>());
    case VarType::kLong: return Money::FromWhole(*As<int32_t>());
    case VarType::kString: {
      // Text that Money::Parse refuses gets a second chance as a double below, which throws the
      // type mismatch if it is no number.
      if (auto m = Money::Parse(*As<std::string>())) return *m;
      break;
    }
    default: break;
  }
  double d = ToDouble();
  double units = RoundHalfEven(d * Money::kScale);
  // The limit lies just inside the int64_t range of about 9.223e18, so the cast below cannot
  // overflow. The negated test also catches NaN, for which both comparisons are false.
  if (!(units > -9.2e18 && units < 9.2e18)) Overflow();
  return Money::FromUnits(static_cast<int64_t>(units));
}

DateTime Variant::ToDate() const {
  switch (type()) {
    case VarType::kDate: return *As<DateTime>();
    case VarType::kNull: InvalidNull();
    case VarType::kString: {
      auto d = DateTime::Parse(*As<std::string>());
      if (!d) TypeMismatch();
      return *d;
    }
    case VarType::kObject:
    case VarType::kArray: TypeMismatch();
    default: {
      double days = ToDouble();
      // Rounding to whole seconds absorbs the inexact fraction of a day: one second is 1/86400,
      // which no double holds exactly.
      return kZeroDate.AddSeconds(static_cast<int64_t>(std::llround(days * 86400.0)));
    }
  }
}

bool Variant::ToBool() const {
  switch (type()) {
    case VarType::kBoolean: return *As<bool>();
    case VarType::kString: {
      std::string_view t = Trim(*As<std::string>());
      if (EqualsIgnoreCase(t, "true")) return true;
      if (EqualsIgnoreCase(t, "false")) return false;
      // Other text must be a number: "0" is false, "2" is true, and blank text throws a type
      // mismatch.
      return ToDouble() != 0;
    }
    default: return ToDouble() != 0;
  }
}

std::string Variant::ToText() const {
  switch (type()) {
    case VarType::kEmpty: return "";
    case VarType::kNull: InvalidNull();
    case VarType::kBoolean: return *As<bool>() ? "True" : "False";
    case VarType::kInteger: return std::to_string(*As<int16_t>());
    case VarType::kLong: return std::to_string(*As<int32_t>());
    case VarType::kDouble: return FormatDouble(*As<double>());
    case VarType::kCurrency: return As<Money>()->ToString();
    case VarType::kDate: return As<DateTime>()->ToString();
    case VarType::kString: return *As<std::string>();
    default: TypeMismatch();
  }
}

std::string Variant::TextOrEmpty() const { return IsNull() ? std::string() : ToText(); }

std::shared_ptr<Dispatch> Variant::ToObject() const {
  // A Variant can hold a null object pointer; it fails here like a non-object, so callers never
  // receive null.
  if (const auto* o = As<std::shared_ptr<Dispatch>>(); o && *o) return *o;
  throw Error(err::kObjectRequired, "Object required");
}

const VariantArray& Variant::Array() const {
  const auto* a = As<std::shared_ptr<VariantArray>>();
  if (!a) TypeMismatch();
  return **a;
}

// Copies of a Variant share one array, so a change made through this reference shows in all of
// them.
VariantArray& Variant::MutableArray() {
  auto* a = std::get_if<std::shared_ptr<VariantArray>>(&value_);
  if (!a) TypeMismatch();
  return **a;
}

bool Variant::operator==(const Variant& other) const { return value_ == other.value_; }

std::string FormatDouble(double d) {
  // Also covers negative zero, which would otherwise print as "-0".
  if (d == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", d);
  std::string s = buf;
  size_t e = s.find('E');
  std::string mantissa = e == std::string::npos ? s : s.substr(0, e);
  std::string exponent = e == std::string::npos ? "" : s.substr(e);
  if (mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  if (!exponent.empty()) {
    // "E+05" -> "E+5"
    std::string sign = exponent.substr(1, 1);
    std::string digits = exponent.substr(2);
    while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
    exponent = "E" + sign + digits;
  }
  return mantissa + exponent;
}

}  // namespace velmora
