// AddressRanges: a list of addresses and CIDR ranges ("127.0.0.1", "::1", "10.0.0.0/8",
// "fd00::/8") that a peer's address is checked against.
//
//   AddressRanges allowed = AddressRanges::Parse({"127.0.0.1", "10.1.0.0/16"});   // throws on a bad entry
//   allowed.Contains("10.1.2.3") == true
//
// An IPv4 address that arrives mapped into IPv6 ("::ffff:127.0.0.1") is compared as IPv4. An entry
// without "/" is one address. A text that is no address is never contained.
// Thread-safety: a value; const methods from any thread.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class AddressRanges {
 public:
  // Throws std::invalid_argument naming the entry that is neither an address nor a range.
  static AddressRanges Parse(const std::vector<std::string>& entries);

  bool Contains(std::string_view address) const;

 private:
  struct Range {
    boost::asio::ip::address network;
    unsigned prefix = 0;  // bits that must match
  };
  std::vector<Range> ranges_;
};

}  // namespace velmora
