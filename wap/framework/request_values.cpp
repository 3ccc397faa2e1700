/*
 * Turns request values into plain text, escaped markup and checked numbers. Every read by name
 * goes through Lookup; RequestMarkup then escapes for the current page's markup, so that choice
 * must be made first, and the numeric readers run inside Converted, which adds the value's name to
 * an error. Nothing is kept between calls.
 */
#include "wap/framework/request_values.h"

#include <climits>
#include <cstdint>
#include <optional>

#include "framework/page_context.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "platform/variant.h"
#include "wap/framework/unicode_text.h"
#include "wap/framework/wap_page_state.h"

namespace velmora::wap {
namespace {

std::optional<std::string> Lookup(std::string_view name) { return CurrentPage().request->Item(name); }

// Runs a conversion, naming the request value in the error so that the host's log shows which one.
template <typename Convert>
auto Converted(std::string_view name, Convert convert) {
  // Number and source are carried over, so a caller can still tell a type mismatch from an
  // overflow.
  try {
    return convert();
  } catch (const Error& e) {
    throw Error(e.number(), e.description() + " (request value '" + std::string(name) + "')", e.source());
  }
}

}  // namespace

std::string EscapeForMarkup(std::string_view text, bool wml) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Bytes 0x20 to 0x7F are single characters and are handled directly; the rest, TAB and line
    // ends included, is decoded below.
    if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80) {
      ++i;
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        case '\'':
          out += "&#39;";
          break;
        case '$':
          out += wml ? "$$" : "$";
          break;
        default:
          out += c;
      }
      continue;
    }
    // Control characters and the other characters XML forbids would make the whole page unreadable
    // for a strict browser: they are left out. Bytes that are not UTF-8 come out as U+FFFD.
    const char32_t cp = NextCodePoint(text, i);
    if (IsXmlChar(cp)) AppendUtf8(out, cp);
  }
  return out;
}

std::string EscapeWmlDollars(std::string_view text, bool wml) {
  if (!wml) return std::string(text);
  std::string out;
  out.reserve(text.size());
  // Going byte by byte is enough, since in UTF-8 the byte of a dollar sign is never part of a
  // longer character.
  for (char c : text) {
    out += c;
    if (c == '$') out += '$';
  }
  return out;
}

std::string RequestText(std::string_view name) { return Lookup(name).value_or(""); }

std::string RequestMarkup(std::string_view name) { return EscapeForMarkup(RequestText(name), !IsXhtml()); }

int16_t RequestInteger(std::string_view name) {
  // The optional is handed on as it is, because absent and blank must stay distinct.
  return Converted(name, [&] { return Variant::FromOptional(Lookup(name)).ToInteger(); });
}

int32_t RequestLong(std::string_view name) {
  return Converted(name, [&] { return Variant::FromOptional(Lookup(name)).ToLong(); });
}

int32_t RequestWholeNumber(std::string_view name) {
  // Absent becomes empty text, which ParseWholeNumber refuses, so a missing value is an error here
  // and not 0.
  return Converted(name, [&] { return ParseWholeNumber(Lookup(name).value_or("")); });
}

int32_t RequestMemberId() { return RequestWholeNumber("userid"); }

int32_t ParseWholeNumber(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  // Text of spaces alone leaves digits empty and is refused below. Only spaces are trimmed, so a
  // tab fails the digit test.
  std::string_view digits = first == std::string_view::npos ? std::string_view() : text.substr(first, last - first + 1);
  bool negative = false;
  // One sign is taken off; a second, as in --5, fails the digit test.
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    throw Error(err::kTypeMismatch, "Type mismatch: '" + std::string(text) + "' is not a whole number");
  }
  int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // Stopping here keeps the 64-bit value from overflowing however many digits follow. The bound
    // is one above the largest int32, so -2147483648 gets through: its digits do not exceed the
    // bound, and negated they fit, while the same digits without a sign are refused below.
    if (value > int64_t{2147483648}) break;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) {
    throw Error(err::kOverflow, "Overflow: '" + std::string(text) + "' is outside the 32-bit range");
  }
  return static_cast<int32_t>(value);
}

}  // namespace velmora::wap
