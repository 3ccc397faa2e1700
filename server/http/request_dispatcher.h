// RequestDispatcher: decides the answer to a request that has fully arrived: a refusal or redirect,
// a static file (answered at once, on the event loop), or a page (handed to the page workers; an
// installation's page that LoopPages names runs at once, on the event loop, after its session turn).
//
//   RequestDispatcher dispatcher(parts, limits);
//   std::optional<OutgoingAnswer> now = dispatcher.Dispatch(request, [](OutgoingAnswer later) {...});
//   // now: the answer; nullopt: a page runs and `later` receives its answer on a worker thread
//
// The order: method (GET, HEAD, POST; others 405, but PUT, PATCH and DELETE under /api/v1/) -> an ACME challenge on any host
// (acme_challenge.h) -> the host (HostRouting: with host_names set a
// malformed Host 400 and a name neither bound nor the installation's 404 "no site is bound to this
// name"; on a member's domain an alias answers 301 to the primary name with the path kept, "/wap/"
// 302 to the member's mobile home at the installation's address, and every other path is looked up
// inside the site's folder, which is the root of that name: nothing outside it answers there) ->
// on the installation's own names /metrics, /healthz and /readyz (ServicePaths) ->
// a locked member's site (LockedSites: every path of its folder, of its editions' folders, of its
// mobile site's folder and of its bound domains answers the closed page of closed_site_answer.h,
// 503, before anything is looked up or run) ->
// path resolution (WebPathResolver: 400 malformed, 403 refused, 404 missing, 301 for a folder
// without "/", its Location never starting with "//") ->
// the HTTP API under /api/v1/ on the installation's names (api_front.h: HTTPS once configured, the
// key's rate; then the page Admin_api.asp) ->
// a static file (PrepareStaticFile; POST 405), a page of text only (kept_page.h: a GET or HEAD
// without a session cookie, whose query and cookies decode in the page's code page; answered on the
// event loop as a page worker would, with validators), or a page: the session from the cookie
// "VELMORA_SESSION", PageRunner, then the session's cookie (kept, moved on a login, dropped on
// abandon). A full page queue answers 503 with Retry-After; so does a member's page whose member's
// queue is full (a member's pages hold only their share of the workers, see page_workers.h). A page
// whose answer is a backup download gets its body from the stream source, written to the connection
// while it is made (body_stream.h).
// The requests of one session take turns (SessionTurns): one that finds its session busy waits in
// the session's line, holding no page worker, and is handed to the workers when the request before
// it has finished and stored the session. Hosts that share a database do not take turns with each
// other: if one session's requests run on two hosts at the same moment, each works on the session as
// it found it and the one that finishes last writes it.
// HTTPS (EnableHttps, once the TLS listener is bound): a request that did not come secure (over TLS,
// or through a trusted proxy that says so) for a host a certificate names answers 301 to
// "https://" + host (+ ":" + the TLS port when it is not 443) + path and query, before anything else
// but the ACME challenge path. Every answer to a secure request carries Strict-Transport-Security
// when the installation's hsts_max_age is above 0, and the session cookie carries Secure there.
// Failure: errors of single requests never escape; a page that throws answers 500 (logged).
// Thread-safety: Dispatch may be called from every event loop at once; the parts it holds are
// thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/installation.h"
#include "server/http/api_front.h"
#include "server/http/body_stream.h"
#include "server/http/http_limits.h"
#include "server/http/incoming_request.h"
#include "server/http/kept_page.h"
#include "server/http/loop_pages.h"
#include "server/http/mime_types.h"
#include "server/http/outgoing_answer.h"
#include "server/http/page_workers.h"
#include "server/http/page_executor.h"
#include "server/http/reading_pages.h"
#include "server/http/service_paths.h"
#include "server/log/request_log.h"
#include "server/sessions/session_store.h"
#include "server/sessions/session_turns.h"
#include "server/webroot/locked_sites.h"
#include "server/webroot/site_names.h"
#include "server/webroot/web_path.h"

namespace velmora {

inline constexpr const char* kSessionCookie = "VELMORA_SESSION";

// What the dispatcher works with; all owned by the server and outliving it.
struct DispatchParts {
  const WebPathResolver& resolver;
  const MimeTypes& mime_types;
  SessionStore& sessions;
  SessionTurns& turns;
  PageExecutor& runner;
  PageWorkers& workers;
  RequestLog& log;
  SiteNames& site_names;              // the domains bound to members' sites
  const Installation& installation;   // host_names, domain
  // Makes the bodies pages ask to be streamed (a backup download); nullptr: such pages answer 500.
  BodyStreamSource* streams;
  // Where the certificate orders publish HTTP-01 answers (acme_challenge.h); empty: none.
  std::filesystem::path challenge_folder = {};
  // /metrics, /healthz and /readyz on the installation's own names (service_paths.h); nullptr: none.
  const ServicePaths* service = nullptr;
  // Counts the front's database errors; nullptr: not counted.
  Metrics* metrics = nullptr;
  KeptPageSource* kept_pages = nullptr;  // pages of text only, answered on the event loop; null: none
  // The locked members' site folders, closed by the front (locked_sites.h); nullptr: none are.
  LockedSites* locked_sites = nullptr;
  // The installation's pages that run on the event loop that received them (loop_pages.h); nullptr:
  // every page goes to the page threads.
  LoopPages* loop_pages = nullptr;
};

// Where plain HTTP moves to once a host has a certificate.
struct HttpsTarget {
  int port = 443;                                         // the TLS listener's
  std::function<bool(std::string_view host)> has_certificate;  // the host as HostOfHeader gives it
};

class RequestDispatcher {
 public:
  using Done = std::function<void(OutgoingAnswer)>;

  RequestDispatcher(DispatchParts parts, const HttpLimits& limits)
      : parts_(parts), limits_(limits), api_front_(parts.installation) {}

  std::optional<OutgoingAnswer> Dispatch(std::shared_ptr<IncomingRequest> request, Done done);
  // REQUIRES: before the first Dispatch.
  void EnableHttps(HttpsTarget https) { https_ = std::move(https); }

 private:
  struct PendingPage;

  std::optional<OutgoingAnswer> Route(std::shared_ptr<IncomingRequest> request, Done done);
  // The 301 to HTTPS for a plain request whose host has a certificate.
  std::optional<OutgoingAnswer> HttpsRedirect(const IncomingRequest& request, std::string_view target) const;

  // Hands the page to the workers (the member's share and queue when it is a member's page).
  PageWorkers::Admission Post(const std::shared_ptr<PendingPage>& page);
  // The page's session turn is over: the next request of the session, if one waits, is started.
  void EndTurn(const std::string& session_key);
  // The 503 for a page the workers did not take.
  OutgoingAnswer Refused(const PendingPage& page, PageWorkers::Admission admission);
  OutgoingAnswer Busy(const IncomingRequest& request, const std::string& why);
  // The answer of a page of text only from its kept bytes; nullopt when the page must run.
  std::optional<OutgoingAnswer> KeptPageAnswer(const IncomingRequest& request, const WebTarget& target,
                                               const std::string& raw_query);
  // Runs the page (on a page thread, or on the event loop with the runner LoopPages gave); on a page
  // thread it reads the bound names again after it. The answer counts as a page's.
  OutgoingAnswer Finished(PendingPage& page, PageExecutor* runner);
  // Runs on a page worker, or with `runner` (nullptr: parts.runner) on the event loop. With an
  // api_route the page is the API's (api_front.h): the route goes in the header X-Api-Route and the
  // page gets a session of its own that is never kept.
  OutgoingAnswer RunPage(const IncomingRequest& request, const WebTarget& target, std::string raw_query,
                         const std::string& api_route = "", PageExecutor* runner = nullptr);
  // Whether the file, its symbolic links followed, lies inside the site's folder ("/Home/anna").
  bool InsideSiteFolder(const std::filesystem::path& file, const std::string& site_folder) const;
  // The redirect a member's domain answers before its folder is looked at (alias, mobile site).
  std::optional<OutgoingAnswer> SiteRedirect(const SiteRoute& site, std::string_view raw_path,
                                             const std::string& raw_query) const;

  DispatchParts parts_;
  const HttpLimits& limits_;
  std::optional<HttpsTarget> https_;
  ApiFront api_front_;
  // The pages seen to leave the session as they found it: their GET and HEAD requests share the
  // session's turn.
  ReadingPages reading_pages_;
};

}  // namespace velmora
