// Variant: the value type of late-bound calls between pages and components.
//
// Holds Empty (never assigned, or an absent request value), Null (database NULL), Boolean, 16-bit
// Integer, 32-bit Long, Double, exact Currency (Money), Date (DateTime), text (UTF-8), an object
// (Dispatch) or an array (shared, reference semantics like a script array).
//
// Conversions follow the host's rules, throwing velmora::Error where the host raised an error:
//   Variant().ToInteger() == 0                 // Empty counts as 0
//   Variant("2.5").ToInteger() == 2            // halves round to the even neighbour
//   Variant("").ToInteger()                    // throws kTypeMismatch (blank text)
//   Variant("40000").ToInteger()               // throws kOverflow
//   Variant::Null().ToText()                   // throws kInvalidUseOfNull; TextOrEmpty() gives ""
//
// Thread-safety: a value type; objects and arrays inside are shared and not synchronised.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/date_time.h"
#include "platform/money.h"

namespace velmora {

class Dispatch;
class Variant;
using VariantArray = std::vector<Variant>;

enum class VarType { kEmpty, kNull, kBoolean, kInteger, kLong, kDouble, kCurrency, kDate, kString, kObject, kArray };

class Variant {
 public:
  Variant() = default;
  static Variant Null();
  Variant(bool b) : value_(b) {}
  Variant(int16_t i) : value_(i) {}
  Variant(int32_t i) : value_(i) {}
  Variant(double d) : value_(d) {}
  Variant(Money m) : value_(m) {}
  Variant(DateTime d) : value_(d) {}
  Variant(std::string s) : value_(std::move(s)) {}
  Variant(std::string_view s) : value_(std::string(s)) {}
  Variant(const char* s) : value_(std::string(s)) {}
  Variant(std::shared_ptr<Dispatch> object) : value_(std::move(object)) {}
  static Variant FromArray(VariantArray items);
  // A whole number as Long when it fits 32 bits, otherwise as Double.
  static Variant FromInt64(int64_t n);
  // std::nullopt becomes Empty.
  static Variant FromOptional(const std::optional<std::string>& text);

  VarType type() const;
  bool IsEmpty() const { return type() == VarType::kEmpty; }
  bool IsNull() const { return type() == VarType::kNull; }
  bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
  bool IsText() const { return type() == VarType::kString; }
  bool IsObject() const { return type() == VarType::kObject; }
  bool IsArray() const { return type() == VarType::kArray; }
  bool IsNumeric() const;  // a number type, or text that parses as a number

  // Conversions. Each throws velmora::Error (kTypeMismatch, kOverflow, kInvalidUseOfNull) where the
  // host raised one. Numbers from text: optional spaces, sign, digits, decimal point, exponent.
  int16_t ToInteger() const;   // rounds halves to even; Empty -> 0; range -32768..32767
  int32_t ToLong() const;      // same rounding; 32-bit range
  double ToDouble() const;
  Money ToCurrency() const;    // exact from text and whole numbers
  DateTime ToDate() const;     // from a date, or text in a form DateTime::Parse accepts
  bool ToBool() const;         // numbers: non-zero; text "True"/"False" or a number
  std::string ToText() const;  // Empty -> ""; Boolean -> "True"/"False"; dates in the default form
  std::string TextOrEmpty() const;  // like ToText, but Null gives "" instead of an error
  std::shared_ptr<Dispatch> ToObject() const;  // throws kObjectRequired when not an object

  const VariantArray& Array() const;  // REQUIRES: IsArray()
  VariantArray& MutableArray();       // REQUIRES: IsArray()

  // Raw access when the type is known.
  template <typename T>
  const T* As() const { return std::get_if<T>(&value_); }

  // Equality of type and value (objects and arrays by identity). Not the script's loose comparison.
  bool operator==(const Variant& other) const;

 private:
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };
  std::variant<std::monostate, NullTag, bool, int16_t, int32_t, double, Money, DateTime, std::string,
               std::shared_ptr<Dispatch>, std::shared_ptr<VariantArray>>
      value_;
};

// Formats a double as the host does in text: up to 15 significant digits, no trailing zeros,
// exponent form only for very large or small magnitudes.
std::string FormatDouble(double d);

}  // namespace velmora
