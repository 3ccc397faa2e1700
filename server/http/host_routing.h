// HostRouting: which site a request is for, from its Host header (or the authority of an
// absolute-form target): a domain bound to a member's site (SiteNames), one of the installation's own
// names (the panel and everything under the web root, as before domains could be bound), or a name
// that is neither.
//
//   HostRoute r = RouteHost(request, names, installation.host_names);
//   switch (r.kind) { kMalformed -> 400; kUnknown -> NoSiteAnswer(); kSite -> r.site; kInstallation -> ... }
//
// The host is compared without its port and trailing dot, in lower case (HostOfHeader). A request
// without a Host (HTTP/1.0) is the installation's. When host_names is empty every name that is not
// bound is the installation's, a malformed one too (as before names could be bound); otherwise only
// those names and the address the request arrived at (so that a check of "http://127.0.0.1:port/"
// from the machine itself still reaches the panel), and a malformed Host is kMalformed.
// Thread-safety: stateless; SiteNames is thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/http_answer.h"
#include "server/http/incoming_request.h"
#include "server/webroot/site_names.h"

namespace velmora {

struct HostRoute {
  enum class Kind { kInstallation, kSite, kUnknown, kMalformed };
  Kind kind = Kind::kInstallation;
  std::optional<SiteRoute> site;  // kSite
};

HostRoute RouteHost(const IncomingRequest& request, const SiteNames& names, const std::vector<std::string>& host_names);

// The answer for a name that no site is bound to: 404 with "no site is bound to this name".
HttpAnswer NoSiteAnswer();

}  // namespace velmora
