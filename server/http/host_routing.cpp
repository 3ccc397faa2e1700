#include "server/http/host_routing.h"

#include <algorithm>

#include "platform/domain_name.h"

namespace velmora {
namespace {

namespace http = boost::beast::http;

std::string_view View(boost::beast::string_view s) { return std::string_view(s.data(), s.size()); }

// The authority of an absolute-form target ("http://Host:80/path"), which takes the place of the
// Host header; nullopt for the usual origin-form target.
std::optional<std::string_view> AuthorityOfTarget(std::string_view target) {
  size_t scheme = target.find("://");
  if (scheme == std::string_view::npos || scheme >= target.find('/')) return std::nullopt;
  std::string_view rest = target.substr(scheme + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

}  // namespace

HostRoute RouteHost(const IncomingRequest& request, const SiteNames& names, const std::vector<std::string>& host_names) {
  HostRoute route;
  std::optional<std::string_view> authority = AuthorityOfTarget(View(request.message.target()));
  const bool has_host = request.message.find(http::field::host) != request.message.end();
  std::string_view header = authority ? *authority : View(request.message[http::field::host]);
  if (!authority && !has_host) return route;  // HTTP/1.0 without Host: the installation's
  std::optional<std::string> host = HostOfHeader(header);
  if (!host) {
    // Without host_names every host is the installation's, as it was before names could be bound
    // (its pages never take such a Host into their links, site_address.h).
    if (!host_names.empty()) route.kind = HostRoute::Kind::kMalformed;
    return route;
  }
  if (std::optional<SiteRoute> site = names.Find(*host)) {
    route.kind = HostRoute::Kind::kSite;
    route.site = std::move(site);
    return route;
  }
  if (host_names.empty()) return route;
  if (std::find(host_names.begin(), host_names.end(), *host) != host_names.end()) return route;
  // The address the connection arrived at, written as a Host would name it.
  std::string local = request.local_addr.find(':') != std::string::npos ? "[" + request.local_addr + "]" : request.local_addr;
  if (std::optional<std::string> own = HostOfHeader(local); own && *own == *host) return route;
  route.kind = HostRoute::Kind::kUnknown;
  return route;
}

HttpAnswer NoSiteAnswer() {
  HttpAnswer answer;
  answer.status = 404;
  answer.Set("Cache-Control", "no-store");
  answer.Set("Content-Type", "text/html; charset=utf-8");
  answer.body =
      "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head><body><h1>404 Not Found</h1>"
      "<p>no site is bound to this name</p></body></html>\n";
  return answer;
}

}  // namespace velmora
