// ValidHost: whether a Host header's value is an authority without user information, as URIs
// write it: host [ ":" port ], the host an IP literal in brackets ("[::1]", "[v1.x]"), or a
// registered name or IPv4 address made of letters, digits, "-._~", "!$&'()*+,;=" and %HH escapes.
// No spaces, no "@", no second ":". The port is digits only; like the host it may be empty (a
// request whose target has no authority sends an empty Host).
//
//   ValidHost("www.example.com:8080")   // true
//   ValidHost("[::1]:80")               // true
//   ValidHost("a b")                    // false
//
// Thread-safety: stateless.
#pragma once

#include <string_view>

namespace velmora {

bool ValidHost(std::string_view value);

}  // namespace velmora
