// TrustedProxies: the addresses (single ones or CIDR ranges, IPv4 and IPv6) of the operator's own
// proxies in front of this server, from the setting trusted_proxies, and what a request that came
// through one of them says about its client: X-Forwarded-Proto and X-Forwarded-For count only when
// the connection's peer is one of these addresses.
//
//   TrustedProxies proxies({"127.0.0.1", "10.0.0.0/8", "fd00::/8"});
//   proxies.Contains("10.1.2.3") == true;
//   proxies.Apply(request);   // a trusted peer: request.secure and request.remote_addr as it says
//
// Apply: from a trusted peer, "X-Forwarded-Proto: https" (its last value: the one the proxy next to
// this server set) makes the request secure, and the client address is the last address of
// X-Forwarded-For (read from the right, over every header of that name) that is not a trusted proxy
// itself; when every address is trusted, the leftmost. A value that is no address ends the walk (the
// address right of it stays). From any other peer both headers change nothing.
// Failure: the constructor throws std::invalid_argument naming an entry that is no address or range.
// Thread-safety: a value; Contains and Apply may be called from every thread at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/incoming_request.h"

namespace velmora {

class TrustedProxies {
 public:
  TrustedProxies() = default;
  explicit TrustedProxies(const std::vector<std::string>& entries);

  bool empty() const { return ranges_.empty(); }
  bool Contains(std::string_view address) const;
  void Apply(IncomingRequest& request) const;

 private:
  // An address as 16 bytes (IPv4 as IPv4-mapped IPv6) and how many leading bits a range keeps.
  struct Range {
    std::array<uint8_t, 16> bytes{};
    int bits = 128;
  };
  static std::optional<std::array<uint8_t, 16>> ParseAddress(std::string_view text, bool* v4 = nullptr);

  std::vector<Range> ranges_;
};

}  // namespace velmora
