/*
 * Picks the configured address or the request's Host header and returns the winner as text.
 * SiteAddressOf cuts the host out of the configured address only to test it and otherwise returns
 * that address without its trailing slashes. The header must first pass IsUsableHostHeader,
 * because its text goes into the result unchanged.
 */
#include "platform/site_address.h"

#include <cctype>

namespace velmora {
namespace {

bool Unspecified(std::string_view host) { return host == "0.0.0.0" || host == "[::]" || host == "[0:0:0:0:0:0:0:0]"; }

// The host part of "scheme://host[:port][/...]".
std::string_view HostOfAddress(std::string_view address) {
  size_t scheme = address.find("://");
  std::string_view rest = scheme == std::string_view::npos ? address : address.substr(scheme + 3);
  rest = rest.substr(0, rest.find('/'));
  if (!rest.empty() && rest.front() == '[') return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

}  // namespace

bool IsUsableHostHeader(std::string_view host) {
  std::string_view name = host;
  std::string_view port;
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    // "[::]" has its close at 3 and passes here, to be refused by the last test.
    if (close == std::string_view::npos || close < 3) return false;
    for (char c : host.substr(1, close - 1)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    name = host.substr(0, close + 1);
    std::string_view after = host.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
      if (port.empty()) return false;
    }
  } else {
    size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
      name = host.substr(0, colon);
      port = host.substr(colon + 1);
      if (port.empty()) return false;
    }
    if (name.empty() || name.size() > 253) return false;
    for (char c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    }
  }
  if (port.size() > 5) return false;
  for (char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return !Unspecified(name);
}

std::string SiteAddressOf(std::string_view configured_domain, std::string_view host_header) {
  std::string domain(configured_domain);
  while (!domain.empty() && domain.back() == '/') domain.pop_back();
  // A domain of slashes alone is empty by now and falls through to the header.
  if (!domain.empty() && !Unspecified(HostOfAddress(domain))) return domain;
  if (IsUsableHostHeader(host_header)) return "http://" + std::string(host_header);
  return "";
}

}  // namespace velmora
