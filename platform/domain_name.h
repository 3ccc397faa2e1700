// NormalizeDomainName: the one form in which a domain name bound to a member's site is checked,
// stored and compared: lower case, an internationalised name in its ASCII (punycode) form, no
// trailing dot, no port, no IP literal, no wildcard, at most 253 characters, labels of 1 to 63
// letters, digits and inner hyphens, and at least two labels.
//
//   std::string why;
//   NormalizeDomainName("WWW.Dora-Garden.CN.", &why)   == "www.dora-garden.cn"
//   NormalizeDomainName("www.bücher.de", &why)        == "www.xn--bcher-kva.de"
//   NormalizeDomainName("shop.example:8080", &why)    == nullopt, why says that a name has no port
//   NormalizeDomainName("*.example.com", &why)        == nullopt
//
// The text is UTF-8. Internationalised names follow IDNA2008 with the compatibility mapping of
// UTS #46 (libidn2), so a name typed in another form (full-width letters, upper case) meets the
// same stored name.
// Failure: nullopt, and *error (when given) receives the reason as the panel shows it (UTF-8).
// Thread-safety: stateless.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

std::optional<std::string> NormalizeDomainName(std::string_view text, std::string* error);

// The host of a request's Host header as names are compared: the port and one trailing dot
// removed, lower case ("WWW.Example.COM.:8080" -> "www.example.com", "[::1]:80" -> "[::1]").
// nullopt when the header is malformed (empty, characters outside letters, digits, "-", "_" and
// ".", an empty label, a port that is not a number): the request is answered 400.
std::optional<std::string> HostOfHeader(std::string_view host_header);

}  // namespace velmora
