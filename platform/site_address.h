// SiteAddress: the address (scheme and host, no trailing "/") that pages put before the paths of
// the links they write: the installation's configured domain when it names a host visitors can
// reach, else nothing (the links stay paths of this site, which browsers resolve against the page,
// so they work on every host, port and scheme). The request's Host header never takes its place:
// it is the client's to choose and a proxy's backend address when the proxy does not pass it on.
//
//   SiteAddressOf("http://sites.example.com/")   == "http://sites.example.com"
//   SiteAddressOf("")                            == ""
//   SiteAddressOf("http://0.0.0.0:8080")         == ""
//
// An address that names no host (0.0.0.0, [::]) is never used.
// Thread-safety: stateless.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

std::string SiteAddressOf(std::string_view configured_domain);

}  // namespace velmora
