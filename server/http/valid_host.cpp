/*
 * Splits a Host value into host and port and checks the form of each, without looking the name up
 * or limiting the port's number. A leading bracket decides the way: bracketed text must be an
 * IPvFuture or IPv6 literal, and everything else is checked as a registered name, which covers
 * IPv4 too.
 */
#include "server/http/valid_host.h"

#include <arpa/inet.h>

#include <cctype>
#include <string>

namespace velmora {
namespace {

bool IsUnreservedOrSubDelim(unsigned char c) {
  return std::isalnum(c) || std::string_view("-._~!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsHex(unsigned char c) { return std::isxdigit(c) != 0; }

bool ValidRegName(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '%') {
      // Both digits must lie inside the name: "a%4" fails the length test, while "a%41" passes and
      // the loop skips its two digits.
      if (i + 2 >= name.size() || !IsHex(static_cast<unsigned char>(name[i + 1])) ||
          !IsHex(static_cast<unsigned char>(name[i + 2]))) {
        return false;
      }
      i += 2;
    } else if (!IsUnreservedOrSubDelim(c)) {
      return false;
    }
  }
  return true;
}

// "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
bool ValidIpFuture(std::string_view text) {
  // The shortest form has four characters, such as "v1.a".
  if (text.size() < 4 || (text[0] != 'v' && text[0] != 'V')) return false;
  size_t dot = text.find('.', 1);
  if (dot == std::string_view::npos || dot == 1 || dot + 1 == text.size()) return false;
  for (size_t i = 1; i < dot; ++i) {
    if (!IsHex(static_cast<unsigned char>(text[i]))) return false;
  }
  for (size_t i = dot + 1; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c != ':' && !IsUnreservedOrSubDelim(c)) return false;
  }
  return true;
}

bool ValidIpLiteral(std::string_view inside) {
  if (ValidIpFuture(inside)) return true;
  std::string address(inside);
  in6_addr parsed{};
  return !address.empty() && ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

bool ValidPort(std::string_view port) {
  for (char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

bool ValidHost(std::string_view value) {
  std::string_view host = value;
  std::string_view port;
  if (!value.empty() && value.front() == '[') {
    size_t close = value.find(']');
    if (close == std::string_view::npos || !ValidIpLiteral(value.substr(1, close - 1))) return false;
    std::string_view rest = value.substr(close + 1);
    // Only a port may follow the bracket, so "[::1]x" fails.
    if (!rest.empty() && rest.front() != ':') return false;
    return rest.empty() || ValidPort(rest.substr(1));
  }
  // The split is at the first colon, so a second one lands in the port and fails there as a
  // non-digit. An IPv6 address without brackets, such as "::1", is refused this way.
  if (size_t colon = value.find(':'); colon != std::string_view::npos) {
    host = value.substr(0, colon);
    port = value.substr(colon + 1);
  }
  return ValidRegName(host) && ValidPort(port);
}

}  // namespace velmora
