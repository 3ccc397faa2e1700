/*
 * Brings domain names to one comparable ASCII form, by two routes of different strictness.
 * NormalizeDomainName takes typed text, refuses what is not a plain name with a specific message,
 * converts non-ASCII text through libidn2 and then checks the labels of the result. HostOfHeader
 * only splits, checks and lower-cases a request's host; it does no conversion, so it can match a
 * stored name only in ASCII form.
 */
#include "platform/domain_name.h"

#include <idn2.h>

#include <cstdlib>

namespace velmora {
namespace {

// The loop variable is unsigned because a plain char may be signed and would then never reach
// 0x80.
bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool AllDigits(std::string_view label) {
  if (label.empty()) return false;
  for (char c : label) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Four dot-separated numbers ("192.168.0.1"), or a last label of digits only, which resolvers read
// as an address ("10.1", "127.1") rather than a name.
bool LooksLikeAddress(std::string_view name) {
  size_t dot = name.rfind('.');
  return AllDigits(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

std::optional<std::string> Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> NormalizeDomainName(std::string_view text, std::string* error) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return Fail(error, "域名为空");
  // Tested before the colon, so that "[::1]" is reported as an address and not as a name with a
  // port.
  if (text.front() == '[') return Fail(error, "不能绑定IP地址，只能绑定域名");
  if (text.find(':') != std::string_view::npos) {
    // "a::1" is an IPv6 address written without brackets; one colon is a port.
    if (text.find(':') != text.rfind(':')) return Fail(error, "不能绑定IP地址，只能绑定域名");
    return Fail(error, "域名不带端口：请去掉\":\"及其后的部分");
  }
  if (text.find('*') != std::string_view::npos) return Fail(error, "不能绑定通配符域名（\"*\"）");
  for (unsigned char c : text) {
    // Bytes from 0x80 up pass here, since they may be part of an internationalised name that
    // libidn2 judges below.
    if (c < 0x21 || c == 0x7f || c == '/' || c == '\\' || c == '@' || c == '?' || c == '#' || c == '%') {
      return Fail(error, "域名只能由字母、数字、\"-\"和\".\"组成");
    }
  }
  // One trailing dot is dropped; a second one still there means an empty label.
  if (text.back() == '.') text.remove_suffix(1);
  if (text.empty() || text.back() == '.') return Fail(error, "域名中有空的一节（连续的\".\"）");

  std::string ascii;
  if (IsAscii(text)) {
    ascii.reserve(text.size());
    for (char c : text) ascii += Lower(c);
  } else {
    char* out = nullptr;
    // The view need not end in a NUL, which the C library requires, hence the copy.
    const std::string input(text);
    int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(input.c_str()), reinterpret_cast<uint8_t**>(&out),
                            IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (rc != IDN2_OK) {
      return Fail(error, std::string("中文（国际化）域名不正确：") + idn2_strerror(rc));
    }
    ascii = out;
    idn2_free(out);
    for (char& c : ascii) c = Lower(c);
    // The mapping can turn an ideographic full stop into ".", so a trailing dot may appear that
    // the earlier test could not see.
    if (!ascii.empty() && ascii.back() == '.') ascii.pop_back();
  }

  // Measured after conversion, because the punycode form is what the limit applies to. The address
  // test also waits for it, as full-width digits become ASCII digits there.
  if (ascii.size() > 253) return Fail(error, "域名超过253个字符");
  if (LooksLikeAddress(ascii)) return Fail(error, "不能绑定IP地址，只能绑定域名");
  size_t labels = 0;
  size_t start = 0;
  while (true) {
    size_t dot = ascii.find('.', start);
    std::string_view label = std::string_view(ascii).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty()) return Fail(error, "域名中有空的一节（连续的\".\"）");
    if (label.size() > 63) return Fail(error, "域名中有一节超过63个字符");
    // Repeated on the final form with a strict list; "my_site.example" passes the first scan and
    // is refused here.
    for (char c : label) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
        return Fail(error, "域名只能由字母、数字、\"-\"和\".\"组成");
      }
    }
    if (label.front() == '-' || label.back() == '-') {
      return Fail(error, "域名的每一节不能以\"-\"开头或结尾");
    }
    ++labels;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (labels < 2) return Fail(error, "域名至少要有两节（如\"example.com\"）");
  // An ASCII label that claims to be punycode must decode, so that one site's name cannot look
  // like another's without being the same bytes.
  if (IsAscii(text) && ascii.find("xn--") != std::string::npos) {
    char* back = nullptr;
    int rc = idn2_to_unicode_8z8z(ascii.c_str(), &back, 0);
    if (rc != IDN2_OK) return Fail(error, "域名中的\"xn--\"一节不正确");
    idn2_free(back);
  }
  return ascii;
}

// Looser than NormalizeDomainName: underscores, single labels such as "localhost" and bracketed
// addresses are accepted.
std::optional<std::string> HostOfHeader(std::string_view host_header) {
  std::string_view host = host_header;
  std::string_view port;
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    // The shortest address is "[::]", with its closing bracket at index 3.
    if (close == std::string_view::npos || close < 3) return std::nullopt;
    for (char c : host.substr(1, close - 1)) {
      const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
      if (!ok) return std::nullopt;
    }
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return std::nullopt;
    if (!rest.empty()) port = rest.substr(1);
    // The brackets stay in the result: "[::1]:80" has close 4, giving host "[::1]" and port "80".
    host = host.substr(0, close + 1);
  } else if (size_t colon = host.find(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
    if (port.empty()) return std::nullopt;
  }
  if (port.size() > 5) return std::nullopt;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Done after the port is cut off, since in "example.com.:8080" the dot is last only then. A lone
  // "." becomes empty and is refused.
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty() || host.size() > 253) return std::nullopt;
  std::string out;
  out.reserve(host.size());
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || (host.front() == '[' && (c == ':' || c == '[' || c == ']'));
    if (!ok) return std::nullopt;
    out += Lower(c);
  }
  if (out.front() == '.' || out.find("..") != std::string::npos) return std::nullopt;
  return out;
}

}  // namespace velmora
