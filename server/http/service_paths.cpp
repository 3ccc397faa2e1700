/*
 * Answers three fixed monitoring paths from memory and hands every other path back as nullopt. The
 * path is matched first, then the peer's address for the metrics, then the method, so a peer
 * outside the allowed ranges gets the same 404 whatever method it sends. Text builds the normal
 * answers and Error the refusals, which carry a different request kind.
 */
#include "server/http/service_paths.h"

#include <utility>

#include "server/http/error_page.h"

namespace velmora {
namespace {

namespace http = boost::beast::http;

OutgoingAnswer Text(int status, std::string content_type, std::string body) {
  HttpAnswer answer;
  answer.status = status;
  answer.Set("Content-Type", std::move(content_type));
  answer.Set("Cache-Control", "no-store");
  answer.body = std::move(body);
  OutgoingAnswer out = OutgoingAnswer::InMemory(std::move(answer));
  out.kind = RequestKind::kOther;
  return out;
}

OutgoingAnswer Error(int status) {
  HttpAnswer answer;
  SetErrorPage(answer, status);
  OutgoingAnswer out = OutgoingAnswer::InMemory(std::move(answer));
  out.kind = RequestKind::kRefused;
  return out;
}

}  // namespace

std::optional<OutgoingAnswer> ServicePaths::Answer(const IncomingRequest& request, std::string_view raw_path) const {
  enum class Path { kMetrics, kHealth, kReady };
  Path path;
  // The match is exact: "/healthz/" or "/metrics?x=1" falls through to nullopt, so the caller must
  // cut off the query beforehand.
  if (raw_path == "/metrics") path = Path::kMetrics;
  else if (raw_path == "/healthz") path = Path::kHealth;
  else if (raw_path == "/readyz") path = Path::kReady;
  else return std::nullopt;

  // The metrics exist only for the addresses allowed to read them.
  if (path == Path::kMetrics && !parts_.metrics_allow.Contains(request.remote_addr)) return Error(404);
  const http::verb method = request.message.method();
  if (method != http::verb::get && method != http::verb::head) {
    OutgoingAnswer answer = Error(405);
    answer.head.Set("Allow", "GET, HEAD");
    return answer;
  }
  switch (path) {
    case Path::kMetrics:
      return Text(200, "text/plain; version=0.0.4; charset=utf-8", parts_.metrics.Text());
    case Path::kHealth:
      return Text(200, "text/plain; charset=utf-8", "ok\n");
    case Path::kReady: {
      // A probe that was not set counts as ready; calling an empty std::function would throw.
      std::string why = parts_.not_ready ? parts_.not_ready() : std::string();
      if (why.empty()) return Text(200, "text/plain; charset=utf-8", "ready\n");
      OutgoingAnswer answer = Text(503, "text/plain; charset=utf-8", "not ready: " + why + "\n");
      answer.head.Set("Retry-After", "5");
      return answer;
    }
  }
  // The three cases above all return; this only gives the function an end after the switch.
  return std::nullopt;
}

}  // namespace velmora
