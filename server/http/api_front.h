// ApiFront: what the front decides about a request under /api/v1/ before it runs the API's page
// (Admin_api.asp, which the velmora.Api component answers in a page worker): JSON refusals that
// need no page, and the rate of each key.
//
//   ApiFront api(installation);
//   if (IsApiPath(path)) {
//     if (std::optional<HttpAnswer> no = api.Admit(request, now)) return *no;   // 403, 429
//     ... run the page with the route in X-Api-Route and a session that is never kept ...
//   }
//
// Refused: plain HTTP once the installation has an HTTPS listener (tls_listen set): 403 telling to
// use HTTPS; a key past its rate: 429 with Retry-After. Each presented key (by the SHA-256 of the
// Authorization header, so that no key is held in memory) has a bucket of `burst` requests filled
// again at `per_second`; requests without a key share one bucket per client address.
// Thread-safety: Admit may be called from every event loop at once.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/installation.h"
#include "server/http/http_answer.h"
#include "server/http/incoming_request.h"

namespace velmora {

inline constexpr std::string_view kApiPrefix = "/api/v1/";
inline constexpr std::string_view kApiPage = "/Admin_api.asp";

bool IsApiPath(std::string_view path);

// A JSON error answer {"error": message, "status": status}.
HttpAnswer ApiError(int status, const std::string& message);

class ApiFront {
 public:
  explicit ApiFront(const Installation& installation, double per_second = 10, double burst = 20)
      : tls_configured_(!installation.tls_listen.empty()), per_second_(per_second), burst_(burst) {}

  std::optional<HttpAnswer> Admit(const IncomingRequest& request,
                                  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

 private:
  struct Bucket {
    double tokens = 0;
    std::chrono::steady_clock::time_point filled;
  };

  const bool tls_configured_;
  const double per_second_;
  const double burst_;
  std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
};

}  // namespace velmora
