// ServicePaths: the answers for monitoring that the front gives before the web root, on the
// installation's own names only (a member's domain serves its site's folder and nothing else):
//
//   GET /metrics   the Metrics in the Prometheus text format, to the addresses of metrics_allow only;
//                  any other peer gets 404, as if the path did not exist
//   GET /healthz   200 "ok": the process answers
//   GET /readyz    200 "ready" when the database answers and the page workers are up, else 503 with
//                  the reason, so that a balancer sends no visitors to a host that would fail them
//
//   ServicePaths paths({metrics, AddressRanges::Parse(installation.metrics_allow), [&] { return Why(); }});
//   if (auto answer = paths.Answer(request, "/readyz")) return answer;   // nullopt: not one of them
//
// Answers are never cached and carry kind RequestKind::kOther. HEAD answers as GET; other methods 405.
// Thread-safety: Answer from every event loop at once; the readiness probe must be safe for that.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/http/address_ranges.h"
#include "server/http/incoming_request.h"
#include "server/http/outgoing_answer.h"
#include "server/log/metrics.h"

namespace velmora {

struct ServicePathParts {
  const Metrics& metrics;
  AddressRanges metrics_allow;
  // Why the server is not ready to serve pages; "" when it is.
  std::function<std::string()> not_ready;
};

class ServicePaths {
 public:
  explicit ServicePaths(ServicePathParts parts) : parts_(std::move(parts)) {}

  // The answer for one of the paths above; nullopt for every other path.
  std::optional<OutgoingAnswer> Answer(const IncomingRequest& request, std::string_view raw_path) const;

 private:
  ServicePathParts parts_;
};

}  // namespace velmora
