// SiteAddress: the address (scheme and host, no trailing "/") that pages put before the paths of
// the links they write: the installation's configured domain when it names a host visitors can
// reach, else "http://" and the Host header of the request, else nothing (the links stay paths of
// this site, which browsers resolve against the page).
//
//   SiteAddressOf("http://sites.example.com/", "")       == "http://sites.example.com"
//   SiteAddressOf("", "127.0.0.1:9090")                 == "http://127.0.0.1:9090"
//   SiteAddressOf("http://0.0.0.0:8080", "example.org")  == "http://example.org"
//   SiteAddressOf("", "evil.example/\"><script>")        == ""
//
// A Host header is taken only when it is host[:port] and nothing else: a name of letters, digits,
// "-" and "." or a bracketed IPv6 address, and an optional port of up to five digits. An address
// that names no host (0.0.0.0, [::]) is never used, from either source.
// Thread-safety: stateless.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

std::string SiteAddressOf(std::string_view configured_domain, std::string_view host_header);

// True when the text is host[:port] as described above (and the host is not 0.0.0.0 or [::]).
bool IsUsableHostHeader(std::string_view host);

}  // namespace velmora
