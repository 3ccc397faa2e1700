/*
 * Splits query strings, form bodies and Cookie headers into name and value pairs and answers
 * lookups by name. Both parsers cut the text at its separators first and only then undo the
 * percent-encoding, so an encoded separator stays part of its value. A bad escape in a query or
 * form field throws, while a cookie falls back to its sent text. Repeated fields are stored
 * separately and merged only when read.
 */
#include "platform/host/request_fields.h"

#include "platform/component/dispatch.h"
#include "platform/error.h"

namespace velmora {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string DecodeComponent(std::string_view s, bool plus_is_space, const CodePage& code_page) {
  std::optional<std::string> bytes = PercentDecode(s, plus_is_space);
  if (!bytes) throw Error(err::kTypeMismatch, "malformed percent-encoding in the request");
  // The escapes are undone before the code page is applied, because one character may be spread
  // over several bytes: "%C3%A9" is a single character in UTF-8.
  return code_page.Decode(*bytes);
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // Both digits must lie inside the text: for "%4" i + 2 equals the size of 2 and the escape
      // is refused, while "%41" has size 3 and gives 'A'.
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = HexValue(s[i + 1]);
      int lo = HexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

RequestFields RequestFields::ParseUrlEncoded(std::string_view raw, const CodePage& code_page) {
  RequestFields fields;
  fields.raw_ = std::string(raw);
  size_t start = 0;
  while (start <= raw.size()) {
    size_t end = raw.find('&', start);
    if (end == std::string_view::npos) end = raw.size();
    std::string_view pair = raw.substr(start, end - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      // Without a "=" eq is npos, so the whole pair becomes the name and the value is empty. Only
      // the first "=" splits: "a=b=c" gives "a" and "b=c".
      std::string_view name = pair.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
      fields.fields_.emplace_back(DecodeComponent(name, true, code_page), DecodeComponent(value, true, code_page));
    }
    start = end + 1;
  }
  return fields;
}

RequestFields RequestFields::ParseCookies(std::string_view header, const CodePage& code_page) {
  RequestFields fields;
  fields.raw_ = std::string(header);
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view pair = header.substr(start, end - start);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    while (!pair.empty() && pair.back() == ' ') pair.remove_suffix(1);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      std::string_view name = pair.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
      // A cookie we cannot decode is kept as sent rather than failing the whole request.
      std::optional<std::string> bytes = PercentDecode(value, false);
      std::string text = bytes ? *bytes : std::string(value);
      try {
        text = code_page.Decode(text);
      } catch (const Error&) {
        text = std::string(value);
      }
      // The name is stored undecoded, and a "+" in the value stays a plus, unlike in
      // ParseUrlEncoded.
      fields.fields_.emplace_back(std::string(name), text);
    }
    start = end + 1;
  }
  return fields;
}

void RequestFields::Add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

std::vector<std::string> RequestFields::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, value] : fields_) {
    bool seen = false;
    for (const std::string& n : names) seen = seen || EqualsIgnoreCase(n, name);
    if (!seen) names.push_back(name);
  }
  return names;
}

std::optional<std::string> RequestFields::Item(std::string_view name) const {
  std::optional<std::string> result;
  for (const auto& [n, value] : fields_) {
    if (!EqualsIgnoreCase(n, name)) continue;
    // Tests for an earlier match, not for earlier text, so an empty first value still gets its
    // separator: "a=&a=2" gives ", 2".
    if (result) {
      *result += ", ";
      *result += value;
    } else {
      result = value;
    }
  }
  return result;
}

}  // namespace velmora
