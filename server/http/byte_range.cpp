/*
 * Turns a Range header into a first offset and a length by peeling it apart: unit, dash, then the
 * numbers on both sides. Malformed text falls back to the whole file, and the file's size is used
 * only once the numbers have parsed.
 */
#include "server/http/byte_range.h"

#include <cctype>
#include <charconv>
#include <string_view>

#include "server/http/header_text.h"

namespace velmora {
namespace {

// All digits, no sign; false for an empty text or an overflow.
bool ParseNumber(std::string_view text, uint64_t& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing characters, such as "12x".
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

ByteRange ParseByteRange(std::string_view header, uint64_t size) {
  ByteRange whole;
  header = TrimHeaderSpace(header);
  constexpr std::string_view kUnit = "bytes=";
  if (header.size() < kUnit.size()) return whole;
  for (size_t i = 0; i < kUnit.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(header[i])) != kUnit[i]) return whole;
  }
  std::string_view ranges = TrimHeaderSpace(header.substr(kUnit.size()));
  if (ranges.find(',') != std::string_view::npos) return whole;
  size_t dash = ranges.find('-');
  if (dash == std::string_view::npos) return whole;
  std::string_view first_text = TrimHeaderSpace(ranges.substr(0, dash));
  std::string_view last_text = TrimHeaderSpace(ranges.substr(dash + 1));

  ByteRange range;
  range.kind = ByteRange::Kind::kPartial;
  if (first_text.empty()) {
    // A suffix: the last n bytes.
    uint64_t suffix = 0;
    if (!ParseNumber(last_text, suffix)) return whole;
    if (suffix == 0 || size == 0) return ByteRange{ByteRange::Kind::kUnsatisfiable};
    // Asking for the last 2000 bytes of 1000 gives length 1000 from offset 0.
    range.length = suffix < size ? suffix : size;
    range.first = size - range.length;
    return range;
  }
  uint64_t first = 0;
  if (!ParseNumber(first_text, first)) return whole;
  // An empty file has no last byte, and size - 1 would wrap around; the test of first below then
  // reports it as unsatisfiable.
  uint64_t last = size == 0 ? 0 : size - 1;
  if (!last_text.empty()) {
    uint64_t asked = 0;
    if (!ParseNumber(last_text, asked) || asked < first) return whole;
    if (asked < last) last = asked;
  }
  if (first >= size) return ByteRange{ByteRange::Kind::kUnsatisfiable};
  range.first = first;
  // Both ends are inclusive: 900-2000 of 1000 bytes becomes 900 to 999, length 100.
  range.length = last - first + 1;
  return range;
}

}  // namespace velmora
