/*
 * Reads a typed amount in two steps: a scan of the characters checks the format and counts the
 * decimals, then Money::Parse decides whether the value fits. Both public readers share the scan
 * and differ in the number of decimals and the message.
 */
#include "accounts/typed_amount.h"

namespace velmora {

const char* const kAmountFormatMessage =
    "<strong><font color=red>金额填写有误：请只填写数字，最多两位小数，例如 100 或 99.50。</font></strong><br>";
const char* const kPriceFormatMessage =
    "<strong><font color=red>价格填写有误：请只填写数字，最多四位小数，例如 100 或 99.5000。</font></strong><br>";
const char* const kAmountRangeMessage =
    "<strong><font color=red>金额超出范围：金额不能超过 922337203685477.58。</font></strong><br>";

namespace {

std::optional<Money> ReadTyped(const std::optional<std::string>& text, size_t max_decimals, const char* format_message,
                               const char** problem) {
  const std::string raw = text.value_or("");
  const size_t first = raw.find_first_not_of(' ');
  if (first == std::string::npos) return Money();
  // At least one character is no space here, so s is not empty and s[0] may be read.
  const std::string s = raw.substr(first, raw.find_last_not_of(' ') - first + 1);

  size_t i = s[0] == '-' ? 1 : 0;
  const size_t digits_start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  bool ok = i > digits_start;
  size_t decimals = 0;
  if (ok && i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++decimals;
    // A point needs digits on both sides: "5." and ".5" are refused, "5.0" passes.
    ok = decimals > 0;
  }
  if (!ok || i != s.size() || decimals > max_decimals) {
    *problem = format_message;
    return std::nullopt;
  }
  // The format has passed by now, so a failed parse is reported as out of range.
  std::optional<Money> amount = Money::Parse(s);
  if (!amount) *problem = kAmountRangeMessage;
  return amount;
}

}  // namespace

std::optional<Money> ReadTypedAmount(const std::optional<std::string>& text, const char** problem) {
  return ReadTyped(text, 2, kAmountFormatMessage, problem);
}

std::optional<Money> ReadTypedPrice(const std::optional<std::string>& text, const char** problem) {
  return ReadTyped(text, 4, kPriceFormatMessage, problem);
}

}  // namespace velmora
