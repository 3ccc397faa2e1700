/*
 * Parses configured entries into a network and a prefix length, then tests an address by comparing
 * its leading bits with one range after another until one matches. Both sides pass through
 * Unmapped, so a mapped IPv4 address and its plain form are compared in the same family.
 */
#include "server/http/address_ranges.h"

#include <array>
#include <cstdlib>

namespace velmora {
namespace {

boost::asio::ip::address Unmapped(const boost::asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

// Compares from the first byte on. For 12 bits the first byte takes 8 with mask 0xFF, the second
// takes 4, where 0xFF00 >> 4 cut to a byte is 0xF0, and the loop ends. With 0 bits no byte is
// compared and the result is true.
template <size_t N>
bool PrefixMatches(const std::array<unsigned char, N>& a, const std::array<unsigned char, N>& b, unsigned bits) {
  for (size_t i = 0; i < N && bits > 0; ++i) {
    const unsigned take = bits >= 8 ? 8 : bits;
    const unsigned char mask = static_cast<unsigned char>(0xFF00u >> take);
    if ((a[i] & mask) != (b[i] & mask)) return false;
    bits -= take;
  }
  return true;
}

}  // namespace

AddressRanges AddressRanges::Parse(const std::vector<std::string>& entries) {
  AddressRanges ranges;
  for (const std::string& entry : entries) {
    const size_t slash = entry.find('/');
    boost::system::error_code ec;
    Range range;
    range.network = Unmapped(boost::asio::ip::make_address(entry.substr(0, slash), ec));
    if (ec) throw std::invalid_argument("'" + entry + "' is no address or address range");
    const unsigned width = range.network.is_v4() ? 32 : 128;
    range.prefix = width;
    if (slash != std::string::npos) {
      const std::string bits = entry.substr(slash + 1);
      char* end = nullptr;
      const unsigned long prefix = std::strtoul(bits.c_str(), &end, 10);
      if (bits.empty() || *end != '\0' || prefix > width) {
        throw std::invalid_argument("'" + entry + "' is no address or address range");
      }
      range.prefix = static_cast<unsigned>(prefix);
    }
    ranges.ranges_.push_back(range);
  }
  return ranges;
}

bool AddressRanges::Contains(std::string_view text) const {
  boost::system::error_code ec;
  const boost::asio::ip::address address = Unmapped(boost::asio::ip::make_address(std::string(text), ec));
  if (ec) return false;
  for (const Range& range : ranges_) {
    // to_v4 and to_v6 throw on an address of the other family, so such ranges are passed over
    // first.
    if (range.network.is_v4() != address.is_v4()) continue;
    const bool match = address.is_v4()
                           ? PrefixMatches(range.network.to_v4().to_bytes(), address.to_v4().to_bytes(), range.prefix)
                           : PrefixMatches(range.network.to_v6().to_bytes(), address.to_v6().to_bytes(), range.prefix);
    if (match) return true;
  }
  return false;
}

}  // namespace velmora
