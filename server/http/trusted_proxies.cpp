/*
 * Parses proxy addresses and ranges into one 16-byte form and uses them to decide how far a
 * request's forwarding headers count. The constructor, Contains and the walk in Apply share
 * ParseAddress, so IPv4 and IPv6 go through the same byte and bit test. Apply needs the
 * connection's own peer in remote_addr when it starts, since it tests that field and then
 * overwrites it.
 */
#include "server/http/trusted_proxies.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstring>
#include <stdexcept>

#include "server/http/header_text.h"

namespace velmora {
namespace {

std::string_view View(boost::beast::string_view s) { return std::string_view(s.data(), s.size()); }

// One entry of X-Forwarded-For without the port some proxies add ("1.2.3.4:5678", "[::1]:80").
std::string_view WithoutPort(std::string_view entry) {
  if (!entry.empty() && entry.front() == '[') {
    size_t close = entry.find(']');
    return close == std::string_view::npos ? entry : entry.substr(1, close - 1);
  }
  size_t colon = entry.find(':');
  if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
    return entry.substr(0, colon);
  }
  return entry;
}

}  // namespace

std::optional<std::array<uint8_t, 16>> TrustedProxies::ParseAddress(std::string_view text, bool* v4) {
  if (text.empty() || text.size() > 45) return std::nullopt;
  // inet_pton reads up to a terminating NUL, which a string_view need not have.
  const std::string copy(text);
  std::array<uint8_t, 16> bytes{};
  in_addr four{};
  if (inet_pton(AF_INET, copy.c_str(), &four) == 1) {
    // This is the mapped form ::ffff:a.b.c.d, so an IPv4 entry also matches the same address
    // written as mapped IPv6.
    bytes[10] = bytes[11] = 0xff;
    std::memcpy(bytes.data() + 12, &four, 4);
    if (v4) *v4 = true;
    return bytes;
  }
  in6_addr six{};
  if (inet_pton(AF_INET6, copy.c_str(), &six) == 1) {
    std::memcpy(bytes.data(), &six, 16);
    if (v4) *v4 = false;
    return bytes;
  }
  return std::nullopt;
}

TrustedProxies::TrustedProxies(const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    std::string_view text = TrimHeaderSpace(entry);
    if (text.empty()) continue;
    size_t slash = text.find('/');
    bool v4 = false;
    std::optional<std::array<uint8_t, 16>> bytes = ParseAddress(text.substr(0, slash), &v4);
    if (!bytes) throw std::invalid_argument("trusted_proxies: \"" + entry + "\" is no address or address range");
    Range range{*bytes, 128};
    if (slash != std::string_view::npos) {
      std::string_view digits = text.substr(slash + 1);
      int bits = 0;
      // Three digits at most keep bits below 1000, so the sum cannot overflow before the range
      // check.
      if (digits.empty() || digits.size() > 3) throw std::invalid_argument("trusted_proxies: bad range \"" + entry + "\"");
      for (char c : digits) {
        if (c < '0' || c > '9') throw std::invalid_argument("trusted_proxies: bad range \"" + entry + "\"");
        bits = bits * 10 + (c - '0');
      }
      if (bits > (v4 ? 32 : 128)) throw std::invalid_argument("trusted_proxies: bad range \"" + entry + "\"");
      range.bits = v4 ? bits + 96 : bits;
    }
    ranges_.push_back(range);
  }
}

bool TrustedProxies::Contains(std::string_view address) const {
  std::optional<std::array<uint8_t, 16>> bytes = ParseAddress(address);
  if (!bytes) return false;
  for (const Range& range : ranges_) {
    int whole = range.bits / 8;
    int rest = range.bits % 8;
    if (std::memcmp(bytes->data(), range.bytes.data(), static_cast<size_t>(whole)) != 0) continue;
    if (rest != 0) {
      const uint8_t mask = static_cast<uint8_t>(0xff << (8 - rest));
      if ((((*bytes)[whole]) & mask) != (range.bytes[whole] & mask)) continue;
    }
    return true;
  }
  return false;
}

void TrustedProxies::Apply(IncomingRequest& request) const {
  if (ranges_.empty() || !Contains(request.remote_addr)) return;
  std::string forwarded_for;
  std::string_view proto;
  for (const auto& field : request.message) {
    std::string_view name = View(field.name_string());
    if (name.size() == 15 && strncasecmp(name.data(), "X-Forwarded-For", 15) == 0) {
      // Repeated headers are joined in the order they arrived, so the walk below reads them as one
      // list.
      if (!forwarded_for.empty()) forwarded_for += ",";
      forwarded_for += View(field.value());
    } else if (name.size() == 17 && strncasecmp(name.data(), "X-Forwarded-Proto", 17) == 0) {
      proto = View(field.value());
    }
  }
  if (size_t comma = proto.rfind(','); comma != std::string_view::npos) proto = proto.substr(comma + 1);
  proto = TrimHeaderSpace(proto);
  // The flag is only ever raised: any other value leaves request.secure as it was.
  if (proto.size() == 5 && strncasecmp(proto.data(), "https", 5) == 0) request.secure = true;

  std::string_view rest = forwarded_for;
  while (!rest.empty()) {
    size_t comma = rest.rfind(',');
    std::string_view entry = TrimHeaderSpace(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    entry = WithoutPort(entry);
    if (!ParseAddress(entry)) break;
    request.remote_addr = std::string(entry);
    if (!Contains(entry)) break;
  }
}

}  // namespace velmora
