/*
 * Turns a list of key and value pairs into one tagged text and back. The text holds a format mark,
 * the number of entries, then each key followed directly by its value, and a one-letter tag at the
 * start of each item tells the reader what comes next. The writing functions append to one shared
 * string; Reader walks the text with a single position that each successful read moves forward, so
 * reads must come in the order of the writes. Arrays recurse on both sides under the same depth
 * limit. Text that does not fit the form ends in an Error rather than a partial list.
 */
#include "server/sessions/session_values.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/error.h"

namespace velmora {
namespace {

// The form of the text, written first, so that a later change of form can still read this one.
constexpr std::string_view kFormat = "1:";
// Arrays nest at most this deep (the reader must not run out of stack on text it did not write).
constexpr int kMaxDepth = 64;

// Decodes each sequence to its code point, because the bit pattern alone would let overlong forms
// and surrogates through. E2 82 AC starts with n = 2 and cp = 2, then becomes 0x82 and finally
// 0x20AC, which passes. Empty text is valid.
bool IsUtf8WithoutNul(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i + n, so a sequence cut off by the end of the text is
    // refused before the loop below reads past it.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

// The closing ';' is what Reader::Number searches for: Integer -5 becomes "i-5;".
void WriteNumber(std::string& out, char tag, int64_t n) {
  out += tag;
  out += std::to_string(n);
  out += ';';
}

// The length counts the bytes of the original text, not characters and not hex digits: the single
// byte FF becomes "x1:ff". Since the length comes first, the text may itself contain ':' or ';'
// without any escaping.
void WriteText(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  if (IsUtf8WithoutNul(text)) {
    out += 's';
    out += std::to_string(text.size());
    out += ':';
    out += text;
    return;
  }
  out += 'x';
  out += std::to_string(text.size());
  out += ':';
  for (unsigned char c : text) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
}

void WriteValue(std::string& out, const Variant& value, int depth) {
  switch (value.type()) {
    case VarType::kEmpty:
      out += 'E';
      return;
    case VarType::kNull:
      out += 'N';
      return;
    case VarType::kBoolean:
      out += *value.As<bool>() ? 'T' : 'F';
      return;
    case VarType::kInteger:
      WriteNumber(out, 'i', *value.As<int16_t>());
      return;
    case VarType::kLong:
      WriteNumber(out, 'l', *value.As<int32_t>());
      return;
    case VarType::kDouble: {
      // The bit pattern is written rather than a decimal number, so no rounding happens and
      // negative zero stays negative. 1.0 becomes "d3ff0000000000000".
      uint64_t bits;
      const double d = *value.As<double>();
      std::memcpy(&bits, &d, sizeof bits);
      char hex[17];
      // Filled from the last digit backwards, since each step takes the lowest four bits. The
      // width is fixed at 16 digits, so no terminator is written.
      for (int i = 15; i >= 0; --i, bits >>= 4) hex[i] = "0123456789abcdef"[bits & 15];
      hex[16] = 0;
      out += 'd';
      out += hex;
      return;
    }
    case VarType::kCurrency:
      WriteNumber(out, 'c', value.As<Money>()->units());
      return;
    case VarType::kDate:
      WriteNumber(out, 't', value.As<DateTime>()->seconds());
      return;
    case VarType::kString:
      WriteText(out, *value.As<std::string>());
      return;
    case VarType::kArray:
      // depth is the number of arrays around this one, 0 for a value directly under a key.
      // Reader::Value applies the same limit, so an array accepted here is not refused for its
      // depth when read back.
      if (depth >= kMaxDepth) throw Error(err::kTypeMismatch, "a session value nests arrays too deeply");
      WriteNumber(out, 'a', static_cast<int64_t>(value.Array().size()));
      // Items follow the count without separators, as each one marks its own end: an array of
      // Integer 1 and True becomes "a2;i1;T".
      for (const Variant& item : value.Array()) WriteValue(out, item, depth + 1);
      return;
    case VarType::kObject:
      break;
  }
  throw Error(err::kTypeMismatch, "a session cannot hold objects");
}

// Keeps at_ at or below text_.size(), so the subtractions text_.size() - at_ cannot wrap around.
// It holds only a view: the text must outlive the reader.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  [[noreturn]] void Fail() const {
    throw Error(err::kTypeMismatch, "stored session values are damaged (at " + std::to_string(at_) + ")");
  }

  void Expect(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) Fail();
    at_ += word.size();
  }

  char Tag() {
    if (at_ >= text_.size()) Fail();
    return text_[at_++];
  }

  int64_t Number(char end) {
    size_t stop = text_.find(end, at_);
    if (stop == std::string_view::npos) Fail();
    int64_t n = 0;
    auto [ptr, ec] = std::from_chars(text_.data() + at_, text_.data() + stop, n);
    // The digits must fill the whole stretch up to the end mark: "12x;" stops early at x, an empty
    // number has no digits, and a value beyond 64 bits sets ec. All of these fail.
    if (ec != std::errc() || ptr != text_.data() + stop || stop == at_) Fail();
    at_ = stop + 1;
    return n;
  }

  // Each counted byte, item or entry takes at least one character of text, so a genuine count
  // cannot exceed the text's length. The check keeps a damaged count from making the callers
  // reserve a huge amount of memory.
  size_t Count(char end) {
    int64_t n = Number(end);
    if (n < 0 || static_cast<uint64_t>(n) > text_.size()) Fail();
    return static_cast<size_t>(n);
  }

  // The caller has already taken the tag and passes it in, because it decides whether size counts
  // characters of the text or pairs of hex digits.
  std::string Text(char tag) {
    const size_t size = Count(':');
    if (tag == 's') {
      if (size > text_.size() - at_) Fail();
      std::string out(text_.substr(at_, size));
      at_ += size;
      return out;
    }
    // Halving what is left, instead of doubling size, cannot overflow and ensures that both digits
    // of the last byte are there.
    if (size > (text_.size() - at_) / 2) Fail();
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(Nibble(text_[at_ + 2 * i]) * 16 + Nibble(text_[at_ + 2 * i + 1]));
    at_ += 2 * size;
    return out;
  }

  std::string Key() {
    const char tag = Tag();
    if (tag != 's' && tag != 'x') Fail();
    return Text(tag);
  }

  Variant Value(int depth) {
    const char tag = Tag();
    switch (tag) {
      case 'E':
        return Variant();
      case 'N':
        return Variant::Null();
      case 'T':
        return Variant(true);
      case 'F':
        return Variant(false);
      case 'i': {
        int64_t n = Number(';');
        // Checked before the cast, which would otherwise change the value silently: 40000 does not
        // fit 16 bits and could come back as -25536.
        if (n < INT16_MIN || n > INT16_MAX) Fail();
        return Variant(static_cast<int16_t>(n));
      }
      case 'l': {
        int64_t n = Number(';');
        if (n < INT32_MIN || n > INT32_MAX) Fail();
        return Variant(static_cast<int32_t>(n));
      }
      case 'd': {
        if (text_.size() - at_ < 16) Fail();
        uint64_t bits = 0;
        for (int i = 0; i < 16; ++i) bits = bits * 16 + Nibble(text_[at_ + i]);
        at_ += 16;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return Variant(d);
      }
      case 'c':
        return Variant(Money::FromUnits(Number(';')));
      case 't':
        return Variant(DateTime::FromSeconds(Number(';')));
      case 's':
      case 'x':
        return Variant(Text(tag));
      case 'a': {
        // Refused before the count is read and before any recursion, so nested text cannot use
        // more stack than the limit allows.
        if (depth >= kMaxDepth) Fail();
        const size_t count = Count(';');
        VariantArray items;
        items.reserve(count);
        for (size_t i = 0; i < count; ++i) items.push_back(Value(depth + 1));
        return Variant::FromArray(std::move(items));
      }
      default:
        // Fail never returns, which is why no return statement is needed after the switch.
        Fail();
    }
  }

  bool AtEnd() const { return at_ == text_.size(); }

 private:
  // Accepts only the lower-case digits that the writer produces; 'A' to 'F' count as damage.
  unsigned Nibble(char c) const {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    Fail();
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

// Entries keep their order, and repeated keys are all written. An empty list gives "1:n0;", and
// key "a" with True gives "1:n1;s1:aT".
std::string WriteSessionValues(const SessionValues& values) {
  std::string out(kFormat);
  WriteNumber(out, 'n', static_cast<int64_t>(values.size()));
  for (const auto& [key, value] : values) {
    WriteText(out, key);
    WriteValue(out, value, 0);
  }
  return out;
}

SessionValues ReadSessionValues(std::string_view text) {
  Reader reader(text);
  reader.Expect(kFormat);
  if (reader.Tag() != 'n') reader.Fail();
  const size_t count = reader.Count(';');
  SessionValues values;
  values.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // Key and value are read in separate statements because the order in which call arguments are
    // evaluated is not fixed, and the key must be consumed first.
    std::string key = reader.Key();
    Variant value = reader.Value(0);
    values.emplace_back(std::move(key), std::move(value));
  }
  // Anything left after the announced entries means that the count and the content disagree, so
  // the whole text is refused.
  if (!reader.AtEnd()) reader.Fail();
  return values;
}

}  // namespace velmora
