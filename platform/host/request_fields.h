// RequestFields: one collection of request fields (query string, form, cookies), in request order.
//
//   RequestFields q = RequestFields::ParseUrlEncoded("a=1&b=2&a=3", CodePage::Utf8());
//   q.Item("A") == "1, 3";  q.Item("c") == std::nullopt;  q.RawText() == "a=1&b=2&a=3";
//
// Names match without regard to letter case. A repeated field gives its values joined by ", ".
// Failure: bad percent-encoding or bytes invalid in the code page throw velmora::Error
// kTypeMismatch (the server answers 400). Thread-safety: a value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/code_page.h"

namespace velmora {

class RequestFields {
 public:
  RequestFields() = default;
  // Decodes "name=value&..." ("+" is a space, %XX a byte), then the bytes from the code page.
  static RequestFields ParseUrlEncoded(std::string_view raw, const CodePage& code_page);
  // Decodes a Cookie header "a=1; b=2" (values percent-decoded).
  static RequestFields ParseCookies(std::string_view header, const CodePage& code_page);

  void Add(std::string name, std::string value);  // appends a field (raw text unchanged)
  void SetRawText(std::string raw) { raw_ = std::move(raw); }

  const std::string& RawText() const { return raw_; }   // the undecoded text as received
  std::vector<std::string> Names() const;               // distinct names, first-appearance order
  std::optional<std::string> Item(std::string_view name) const;
  bool empty() const { return fields_.empty(); }
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::string raw_;
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Percent-decoding of one component; returns nullopt for a malformed escape.
std::optional<std::string> PercentDecode(std::string_view s, bool plus_is_space);

}  // namespace velmora
