/*
 * Drives an ACME order over libcurl, from the directory to the certificate chain. Issue runs the
 * sequence: Start fetches the endpoint URLs and the account URL, and requests after the directory
 * go through Post, which signs the payload and hands it to Transfer. Transfer keeps the newest
 * nonce in nonce_ and Post uses it up, so requests must follow one another. Error answers and
 * failed checks end as AcmeFailure, worded by ExplainAcmeProblem where the authority sent a
 * problem document.
 */
#include "server/certificates/acme_client.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace velmora {
namespace {

using nlohmann::json;

// libcurl may deliver a body in several pieces, so each is appended; returning another count than
// it passed would abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

struct HeaderSink {
  std::string location;
  std::string nonce;
  std::string content_type;
};

// libcurl calls this once per header line. Names are lowercased because HTTP ignores their case:
// "Replay-Nonce: abc" with its line end sets nonce to "abc".
size_t TakeHeader(char* data, size_t size, size_t count, void* out) {
  auto* sink = static_cast<HeaderSink*>(out);
  std::string line(data, size * count);
  size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.pop_back();
    if (name == "location") sink->location = value;
    if (name == "replay-nonce") sink->nonce = value;
    if (name == "content-type") sink->content_type = value;
  }
  return size * count;
}

// Parsing with exceptions off turns malformed text into a discarded value, so bad JSON and JSON
// that is not an object end in the same AcmeFailure.
json Parse(const std::string& body) {
  json value = json::parse(body, nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    throw AcmeFailure("the certificate authority gave an answer that is not ACME");
  }
  return value;
}

// An absent key or a value of another type gives "", so callers test for emptiness instead of
// catching JSON exceptions.
std::string Text(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The fallback serves when the problem is not an object or has no type, which includes a body that
// did not parse as JSON.
[[noreturn]] void FailWithProblem(const json& problem, const std::string& fallback) {
  if (problem.is_object() && problem.contains("type")) {
    std::string detail = Text(problem, "detail");
    // An order's problem may carry the real cause in its first subproblem.
    if (auto sub = problem.find("subproblems"); sub != problem.end() && sub->is_array() && !sub->empty()) {
      const json& first = (*sub)[0];
      throw AcmeFailure(ExplainAcmeProblem(Text(first, "type"), Text(first, "detail")));
    }
    throw AcmeFailure(ExplainAcmeProblem(Text(problem, "type"), detail));
  }
  throw AcmeFailure(fallback);
}

}  // namespace

std::string ExplainAcmeProblem(const std::string& type, const std::string& detail) {
  // Keeps what follows the last colon: "urn:ietf:params:acme:error:dns" gives "dns". A type
  // without a colon is taken whole.
  std::string kind = type.substr(type.rfind(':') == std::string::npos ? 0 : type.rfind(':') + 1);
  std::string words;
  if (kind == "connection" || kind == "dns" || kind == "unknownHost") {
    words = "the domain does not point at this server";
  } else if (kind == "incorrectResponse" || kind == "unauthorized") {
    words = "the domain points at a server that did not answer the check for this server (does it point here?)";
  } else if (kind == "rateLimited") {
    words = "the certificate authority refuses more orders for now (its rate limit)";
  } else if (kind == "rejectedIdentifier" || kind == "unsupportedIdentifier" || kind == "caa") {
    words = "the certificate authority does not issue certificates for this name";
  } else if (kind == "tls") {
    words = "the certificate authority could not talk to this server over TLS";
  } else {
    words = "the certificate authority refused the order";
  }
  return detail.empty() ? words : words + " (" + detail + ")";
}

AcmeClient::AcmeClient(AcmeSettings settings, const AcmeSigner& signer) : settings_(std::move(settings)), signer_(signer) {}

// Sends a HEAD when head is set, a POST when post_body is given, else a GET. An HTTP error status
// does not throw here; it comes back in the Reply for the caller to judge.
AcmeClient::Reply AcmeClient::Transfer(const std::string& url, const std::string* post_body, bool head) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw AcmeFailure("the certificate authority cannot be reached: no HTTP client");
  Reply reply;
  HeaderSink headers;
  curl_slist* list = nullptr;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
  // Keeps libcurl from using signals for timeouts, which do not go well with several threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "velmora-server");
  if (!settings_.ca_file.empty()) curl_easy_setopt(curl.get(), CURLOPT_CAINFO, settings_.ca_file.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, TakeHeader);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &headers);
  if (head) curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
  if (post_body != nullptr) {
    list = curl_slist_append(list, "Content-Type: application/jose+json");
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list);
    // libcurl keeps this pointer without copying the text, so post_body must live until
    // curl_easy_perform returns.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, post_body->c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(post_body->size()));
  }
  CURLcode code = curl_easy_perform(curl.get());
  curl_slist_free_all(list);
  if (code != CURLE_OK) {
    throw AcmeFailure(std::string("the certificate authority cannot be reached (") + curl_easy_strerror(code) + ")");
  }
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  reply.location = headers.location;
  reply.nonce = headers.nonce;
  reply.content_type = headers.content_type;
  // Error answers count too: after badNonce, the retry in Post can use the nonce that came with
  // the refusal.
  if (!reply.nonce.empty()) nonce_ = reply.nonce;
  return reply;
}

AcmeClient::Reply AcmeClient::Post(const std::string& url, const std::string& payload) {
  for (int attempt = 0;; ++attempt) {
    // The HEAD is sent for its side effect: Transfer stores the nonce from the answer in nonce_.
    if (nonce_.empty()) Transfer(new_nonce_, nullptr, true);
    if (nonce_.empty()) throw AcmeFailure("the certificate authority gave no nonce");
    // A nonce is good for one request, so it is taken out before sending; the answer usually
    // brings the next.
    std::string nonce = std::exchange(nonce_, std::string());
    // A new-account request carries the public key, as there is no account URL yet; later requests
    // name the account by kid_.
    std::string body = signer_.Sign(url, nonce, payload, url == new_account_ ? "" : kid_);
    Reply reply = Transfer(url, &body);
    // Only the first attempt may repeat; a second refusal falls through to the error below, so the
    // loop runs at most twice.
    if (reply.status >= 400 && attempt == 0 && reply.body.find("badNonce") != std::string::npos) continue;
    if (reply.status >= 400) {
      json problem = json::parse(reply.body, nullptr, false);
      FailWithProblem(problem, "the certificate authority answered " + std::to_string(reply.status));
    }
    return reply;
  }
}

void AcmeClient::Start() {
  // kid_ is set last, so after a Start that threw midway the next Issue runs all of it again.
  if (!kid_.empty()) return;
  Reply directory = Transfer(settings_.directory, nullptr);
  if (directory.status != 200) {
    throw AcmeFailure("the certificate authority's directory answered " + std::to_string(directory.status));
  }
  json urls = Parse(directory.body);
  new_nonce_ = Text(urls, "newNonce");
  new_account_ = Text(urls, "newAccount");
  new_order_ = Text(urls, "newOrder");
  if (new_nonce_.empty() || new_account_.empty() || new_order_.empty()) {
    throw AcmeFailure("the certificate authority's directory lacks newNonce, newAccount or newOrder");
  }
  json account = {{"termsOfServiceAgreed", true}};
  if (!settings_.email.empty()) account["contact"] = json::array({"mailto:" + settings_.email});
  // For a key it already knows, an ACME server answers with the existing account's URL, so that
  // URL needs no storing between runs.
  Reply made = Post(new_account_, account.dump());
  if (made.location.empty()) throw AcmeFailure("the certificate authority made no account");
  kid_ = made.location;
}

IssuedCertificate AcmeClient::Issue(const std::string& name, const Publish& publish, const Withdraw& withdraw) {
  Start();
  json order_request = {{"identifiers", json::array({{{"type", "dns"}, {"value", name}}})}};
  Reply placed = Post(new_order_, order_request.dump());
  json order = Parse(placed.body);
  const std::string order_url = placed.location;

  for (const json& authz_url : order.value("authorizations", json::array())) {
    if (!authz_url.is_string()) continue;
    json authz = Parse(Post(authz_url.get<std::string>(), "").body);
    // An authorization still valid from an earlier order needs no new check.
    if (Text(authz, "status") == "valid") continue;
    std::string token;
    std::string challenge_url;
    for (const json& challenge : authz.value("challenges", json::array())) {
      if (Text(challenge, "type") != "http-01") continue;
      token = Text(challenge, "token");
      challenge_url = Text(challenge, "url");
    }
    if (challenge_url.empty()) throw AcmeFailure("the certificate authority offers no HTTP check for " + name);
    // The token names a file of the challenge folder: base64url only.
    if (token.empty() || token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") !=
                             std::string::npos) {
      throw AcmeFailure("the certificate authority sent a malformed challenge token");
    }
    // Must come before the POST to the challenge, since the authority may fetch the answer as soon
    // as that arrives.
    publish(token, token + "." + signer_.Thumbprint());
    // Withdraws the token when this pass of the loop ends, by exception as well as by success.
    struct Withdrawn {
      const Withdraw& withdraw;
      std::string token;
      ~Withdrawn() { withdraw(token); }
    } withdrawn{withdraw, token};
    // The empty JSON object asks the authority to begin the check; an empty payload would only
    // read the challenge.
    Post(challenge_url, "{}");
    for (int poll = 0;; ++poll) {
      authz = Parse(Post(authz_url.get<std::string>(), "").body);
      const std::string status = Text(authz, "status");
      if (status == "valid") break;
      if (status != "pending" && status != "processing") {
        // An error recorded on a challenge says why the check failed, so it is preferred to the
        // bare status.
        for (const json& challenge : authz.value("challenges", json::array())) {
          if (challenge.contains("error")) FailWithProblem(challenge["error"], "the check of " + name + " failed");
        }
        throw AcmeFailure("the check of " + name + " failed (" + status + ")");
      }
      // Gives up at poll 120, after 120 sleeps of half a second: 60 seconds plus the time of the
      // requests.
      if (poll >= 120) throw AcmeFailure("the certificate authority did not finish the check of " + name);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }

  // Each certificate gets a fresh key, separate from the account key.
  CertificateRequest request = MakeCertificateRequest(name);
  Post(Text(order, "finalize"), json({{"csr", request.csr}}).dump());
  for (int poll = 0;; ++poll) {
    order = Parse(Post(order_url, "").body);
    const std::string status = Text(order, "status");
    if (status == "valid") break;
    // Statuses other than valid and invalid, such as "processing", keep the loop polling up to the
    // same limit as above.
    if (status == "invalid") FailWithProblem(order.value("error", json()), "the order for " + name + " failed");
    if (poll >= 120) throw AcmeFailure("the certificate authority did not issue the certificate for " + name);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // The certificate URL is read from the last polled order, because it appears only once the order
  // is valid.
  Reply chain = Post(Text(order, "certificate"), "");
  if (chain.body.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    throw AcmeFailure("the certificate authority sent no certificate for " + name);
  }
  return {chain.body, request.key_pem};
}

}  // namespace velmora
