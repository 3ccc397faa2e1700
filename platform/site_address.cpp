/*
 * Strips trailing slashes from the configured domain and returns it, or "" when nothing is left or
 * the host is an unspecified address.
 */
#include "platform/site_address.h"

namespace velmora {
namespace {

bool Unspecified(std::string_view host) { return host == "0.0.0.0" || host == "[::]" || host == "[0:0:0:0:0:0:0:0]"; }

// The host part of "scheme://host[:port][/...]".
std::string_view HostOfAddress(std::string_view address) {
  size_t scheme = address.find("://");
  std::string_view rest = scheme == std::string_view::npos ? address : address.substr(scheme + 3);
  rest = rest.substr(0, rest.find('/'));
  // An IPv6 host holds colons itself, so it ends at the bracket: "[::]:8080" gives "[::]".
  if (!rest.empty() && rest.front() == '[') return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

}  // namespace

std::string SiteAddressOf(std::string_view configured_domain) {
  std::string domain(configured_domain);
  while (!domain.empty() && domain.back() == '/') domain.pop_back();
  if (!domain.empty() && !Unspecified(HostOfAddress(domain))) return domain;
  return "";
}

}  // namespace velmora
