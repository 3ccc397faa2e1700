/*
 * Decides whether an API request may go on to its page, and builds the JSON refusals. Admit checks
 * for HTTPS first, so that refusal costs no token, then finds the caller's bucket, refills it for
 * the time passed and takes one token; an empty result means admitted. One mutex guards the
 * buckets.
 */
#include "server/http/api_front.h"

#include <sodium.h>

#include <cmath>

namespace velmora {
namespace {

std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static const char* kHex = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 15];
      out += kHex[c & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Digest(std::string_view text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// Buckets unused for this long are forgotten (they would be full again anyway).
constexpr auto kForgetAfter = std::chrono::minutes(10);
// Passing this count starts a sweep in Admit; buckets used within kForgetAfter survive it.
constexpr size_t kMaxBuckets = 100000;

}  // namespace

bool IsApiPath(std::string_view path) {
  return path.size() >= kApiPrefix.size() && path.substr(0, kApiPrefix.size()) == kApiPrefix;
}

HttpAnswer ApiError(int status, const std::string& message) {
  HttpAnswer answer;
  answer.status = status;
  answer.Set("Content-Type", "application/json; charset=utf-8");
  answer.Set("Cache-Control", "no-store");
  answer.body = "{\"error\":" + JsonText(message) + ",\"status\":" + std::to_string(status) + "}\n";
  return answer;
}

std::optional<HttpAnswer> ApiFront::Admit(const IncomingRequest& request, std::chrono::steady_clock::time_point now) {
  if (tls_configured_ && !request.secure) {
    return ApiError(403, "the API answers over HTTPS only: use https://");
  }
  auto header = request.message.find(boost::beast::http::field::authorization);
  // The leading letter keeps key digests and client addresses apart in the one map.
  const std::string who = header != request.message.end()
                              ? "k" + Digest(std::string_view(header->value().data(), header->value().size()))
                              : "a" + request.remote_addr;
  std::lock_guard<std::mutex> lock(mutex_);
  if (buckets_.size() > kMaxBuckets) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      it = now - it->second.filled > kForgetAfter ? buckets_.erase(it) : std::next(it);
    }
  }
  auto [it, made] = buckets_.try_emplace(who, Bucket{burst_, now});
  Bucket& bucket = it->second;
  if (!made) {
    const double seconds = std::chrono::duration<double>(now - bucket.filled).count();
    // With the defaults, 0.5 tokens and 0.2 seconds give 2.5; the cap holds a long-idle caller to
    // 20.
    bucket.tokens = std::min(burst_, bucket.tokens + seconds * per_second_);
    bucket.filled = now;
  }
  if (bucket.tokens < 1) {
    HttpAnswer busy = ApiError(429, "too many requests of this key");
    // Rounded up, so that a wait of 0.06 seconds (0.4 tokens at 10 per second) is sent as 1, not
    // 0.
    busy.Set("Retry-After", std::to_string(static_cast<int>(std::ceil((1 - bucket.tokens) / per_second_))));
    return busy;
  }
  bucket.tokens -= 1;
  return std::nullopt;
}

}  // namespace velmora
