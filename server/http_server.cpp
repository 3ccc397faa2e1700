/*
 * Runs an embedded HTTP server that answers GET, HEAD and POST with an error page, a redirect, a
 * static file or the output of a page. The constructor sets limits and handlers, Bind takes the
 * port and builds what runs pages, and only then may Serve or ServeInBackground accept
 * connections. Handle resolves the target first, and only page files reach the session and the
 * runner. Requests run on several pool threads at once and share the sessions, the runner and the
 * log.
 */
#include "server/http_server.h"
#include "server/member_content_policy.h"

#include <httplib.h>

#include <strings.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/component/component_registry.h"
#include "platform/host/in_process_host.h"
#include "server/error_page.h"
#include "server/page_engine.h"
#include "server/page_runner.h"
#include "server/password_component.h"
#include "server/static_files.h"
#include "server/web_path.h"

namespace velmora {
namespace {

// The result points into the caller's text, which must outlive it; text of blanks only gives an
// empty view.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Takes the session cookie out of a Cookie header, so that pages never see the session id among their
// cookies. Returns the header without it; id receives its value.
std::string RemoveSessionCookie(std::string_view header, std::string& id) {
  std::string rest;
  size_t start = 0;
  while (start <= header.size()) {
    size_t semi = header.find(';', start);
    if (semi == std::string_view::npos) semi = header.size();
    std::string_view pair = Trim(header.substr(start, semi - start));
    // Advanced before the continues below, since otherwise an empty pair, as in "a=1;;b=2", would
    // be read again forever.
    start = semi + 1;
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos && Trim(pair.substr(0, eq)) == kSessionCookie) {
      // The first non-empty id wins, also across several Cookie headers, because the caller passes
      // the same id for each. Later session cookies are still removed.
      if (id.empty()) id = std::string(Trim(pair.substr(eq + 1)));
      continue;
    }
    if (!rest.empty()) rest += "; ";
    rest += pair;
  }
  return rest;
}

std::string HostName(const httplib::Request& req) {
  std::string host = req.get_header_value("Host");
  if (host.empty()) return req.local_addr;
  if (host.front() == '[') {
    size_t close = host.find(']');
    return close == std::string::npos ? host : host.substr(0, close + 1);
  }
  size_t colon = host.find(':');
  return colon == std::string::npos ? host : host.substr(0, colon);
}

// The size of the head as sent. The first 4 are two spaces and a line end, so "GET / HTTP/1.1"
// counts 3 + 1 + 8 + 4 = 16; each header adds 4 for ": " and its line end.
size_t HeaderBytes(const httplib::Request& req) {
  size_t bytes = req.method.size() + req.target.size() + req.version.size() + 4;
  for (const auto& [name, value] : req.headers) bytes += name.size() + value.size() + 4;
  return bytes;
}

}  // namespace

// Members are initialised in the order the class declares them, so installation_ must be declared
// before sessions_ and resolver_, which read it.
HttpServer::HttpServer(Installation installation, RequestLog& log, HttpServerOptions options)
    : installation_(std::move(installation)),
      log_(log),
      options_(options),
      sessions_(std::chrono::minutes(std::max(1, installation_.session_timeout_minutes))),
      http_(std::make_unique<httplib::Server>()),
      resolver_(std::make_unique<WebPathResolver>(installation_)) {
  int threads = std::max(1, options_.threads);
  // The library owns and deletes the pool this returns. At least one thread is made, since a pool
  // of none would leave every request waiting.
  http_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  http_->set_read_timeout(options_.read_timeout_seconds, 0);
  http_->set_write_timeout(options_.write_timeout_seconds, 0);
  http_->set_keep_alive_timeout(options_.keep_alive_seconds);
  http_->set_keep_alive_max_count(static_cast<size_t>(options_.keep_alive_max_requests));
  http_->set_payload_max_length(installation_.max_body_bytes);
  // Headers and body leave in separate writes; without this a kept-alive connection waits for the
  // peer's delayed acknowledgement (some 40 ms) on every answer.
  http_->set_tcp_nodelay(true);

  // Runs before the method handlers, so a request with too large a head never reaches Handle.
  http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (HeaderBytes(req) > installation_.max_header_bytes) {
      SetErrorPage(res, 400);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto handle = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  auto refuse = [](const httplib::Request&, httplib::Response& res) {
    SetErrorPage(res, 405);
    res.set_header("Allow", "GET, HEAD, POST");
  };
  // In this regex dialect a dot does not match a line break, which an escaped %0A puts into the
  // decoded path; this class matches every character.
  const std::string any = "[\\s\\S]*";
  // The library sends HEAD requests to the GET handlers too, so Handle sees both.
  http_->Get(any, handle);
  http_->Post(any, handle);
  http_->Put(any, refuse);
  http_->Patch(any, refuse);
  http_->Delete(any, refuse);
  http_->Options(any, refuse);

  http_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // Fills in only an answer that has neither body nor type, so an error page a script wrote
    // itself stays as it is.
    if (res.body.empty() && !res.has_header("Content-Type")) SetErrorPage(res, res.status);
  });
  http_->set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "an unknown exception";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    log_.Error(req.method + " " + req.target + ": " + what);
    // Headers set before the exception, such as a type or a cookie, would otherwise go out with
    // the 500.
    res.headers.clear();
    SetErrorPage(res, 500);
  });
  http_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    size_t bytes = res.body.size();
    // An answer whose bytes are not held in res.body is logged with its Content-Length, when it
    // has one.
    if (bytes == 0 && res.has_header("Content-Length")) {
      bytes = static_cast<size_t>(std::strtoull(res.get_header_value("Content-Length").c_str(), nullptr, 10));
    }
    log_.Request(req.remote_addr, req.method, req.target, res.status, bytes);
  });
}

HttpServer::~HttpServer() { Stop(); }

int HttpServer::Bind(const ListenAddress& address) {
  if (address.port == 0) {
    port_ = http_->bind_to_any_port(address.host);
    // The library reports failure as -1; turned into 0 it meets the same test as a failed fixed
    // port.
    if (port_ < 0) port_ = 0;
  } else if (http_->bind_to_port(address.host, address.port)) {
    port_ = address.port;
  }
  if (port_ == 0) {
    throw std::runtime_error("cannot listen on " + address.host + ":" + std::to_string(address.port) +
                             " (address in use or not available)");
  }

  // A domain that names port 0 follows the port actually bound.
  std::string& domain = installation_.domain;
  std::string trimmed = domain;
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  // Only the final "0" is replaced: with port 8123 bound, "localhost:0/" becomes "localhost:8123",
  // without the slash.
  if (trimmed.ends_with(":0")) domain = trimmed.substr(0, trimmed.size() - 1) + std::to_string(port_);

  // Built after the domain is settled, because the host receives installation_ and the
  // application's "domain" is set from it. The order matters: host needs registry, engine needs
  // host, and runner needs both.
  registry_ = std::make_unique<ComponentRegistry>(installation_.library_dir.string());
  registry_->AddLibrary("host", &RegisterHostClasses);
  host_ = std::make_unique<InProcessHost>(installation_, *registry_);
  host_->application().Set("domain", Variant(installation_.domain));
  engine_ = std::make_unique<PageEngine>(host_->installation());
  runner_ = std::make_unique<PageRunner>(*host_, *engine_, log_);
  return port_;
}

void HttpServer::Serve() {
  // Bind creates runner_ last, so its presence shows that Bind went through.
  if (!runner_) throw std::logic_error("HttpServer::Serve before Bind");
  http_->listen_after_bind();
}

// Returns once the server accepts connections or its loop has already ended. background_done_
// covers the second case: without it, a loop that ended at once would leave the wait below running
// forever.
void HttpServer::ServeInBackground() {
  if (!runner_) throw std::logic_error("HttpServer::ServeInBackground before Bind");
  background_ = std::thread([this] {
    http_->listen_after_bind();
    background_done_ = true;
  });
  while (!http_->is_running() && !background_done_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The loop must be told to stop before the join, which would otherwise wait for it without end.
// The destructor relies on the join too, since destroying a joinable std::thread ends the process.
void HttpServer::Stop() {
  http_->stop();
  if (background_.joinable()) background_.join();
}

void HttpServer::Handle(const httplib::Request& req, httplib::Response& res) {
  std::string_view target = req.target;
  // An absolute-form target ("http://host/path") names the path after the authority.
  if (size_t scheme = target.find("://"); scheme != std::string_view::npos && scheme < target.find('/')) {
    size_t slash = target.find('/', scheme + 3);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  size_t question = target.find('?');
  std::string_view raw_path = target.substr(0, question);
  std::string raw_query = question == std::string_view::npos ? "" : std::string(target.substr(question + 1));
  if (raw_path.empty() || raw_path.front() != '/') {
    SetErrorPage(res, 400);
    return;
  }

  std::optional<WebTarget> found = resolver_->Resolve(raw_path);
  if (!found) {
    SetErrorPage(res, 400);
    return;
  }
  switch (found->kind) {
    case WebTarget::Kind::kNotFound:
      SetErrorPage(res, 404);
      return;
    case WebTarget::Kind::kForbidden:
      SetErrorPage(res, 403);
      return;
    case WebTarget::Kind::kFolderWithoutSlash:
      res.status = 301;
      res.set_header("Location", std::string(raw_path) + "/" + (raw_query.empty() ? "" : "?" + raw_query));
      return;
    case WebTarget::Kind::kFile:
      break;
  }

  // Static files return from this branch before any session is looked up, so they neither create
  // one nor set its cookie.
  if (!IsPageFile(found->file)) {
    if (req.method != "GET" && req.method != "HEAD") {
      SetErrorPage(res, 405);
      res.set_header("Allow", "GET, HEAD");
      return;
    }
    ServeStaticFile(req, res, found->file);
    AddMemberContentHeaders(found->virtual_path, res);
    return;
  }

  RawRequest raw;
  raw.method = req.method;
  raw.path = found->virtual_path;
  raw.query = raw_query;
  raw.body = req.body;
  std::string session_id;
  for (const auto& [name, value] : req.headers) {
    if (strcasecmp(name.c_str(), "Cookie") == 0) {
      std::string rest = RemoveSessionCookie(value, session_id);
      // A header that held nothing but the session cookie is left out altogether.
      if (!rest.empty()) raw.headers.emplace_back(name, std::move(rest));
    } else {
      raw.headers.emplace_back(name, value);
    }
  }
  raw.remote_addr = req.remote_addr;
  raw.server_name = HostName(req);
  raw.server_port = std::to_string(req.local_port);

  std::shared_ptr<Session> session = sessions_.Find(session_id);
  const bool fresh = session == nullptr;
  if (fresh) session = sessions_.Create();
  // Read before the page runs, because the page may change UserID in this same session; the
  // comparison below needs the old value.
  const std::string account_before = session->Get("UserID").TextOrEmpty();

  runner_->Run(raw, found->file, session, res);

  // Strict: a request that members' sandboxed content starts (an opaque origin) never carries it.
  const std::string cookie_tail = "; Path=/; HttpOnly; SameSite=Strict";
  // Tested first, so an abandoned session is dropped even if the page also filled it or changed
  // its account. The clearing cookie goes out only when the request named a session that was
  // found, and its Path equals the one it was set with, as a browser requires to delete it.
  if (session->abandoned()) {
    sessions_.Drop(session->id());
    if (!fresh) res.headers.emplace("Set-Cookie", std::string(kSessionCookie) + "=; Max-Age=0" + cookie_tail);
  } else if (fresh && !session->Contents().empty()) {
    sessions_.Keep(session);
    res.headers.emplace("Set-Cookie", std::string(kSessionCookie) + "=" + session->id() + cookie_tail);
  } else if (!fresh && session->Get("UserID").TextOrEmpty() != account_before) {
    // A login changed the account of a session that already had an id: the session moves to a new id,
    // so that an id someone else learnt or planted before the login is worth nothing after it.
    std::shared_ptr<Session> moved = sessions_.Create();
    // The contents move over before the old session is dropped, and the new one is kept only once
    // it is filled, so no other request finds it half done.
    for (auto& [key, value] : session->Contents()) moved->Set(key, std::move(value));
    sessions_.Drop(session->id());
    sessions_.Keep(moved);
    res.headers.emplace("Set-Cookie", std::string(kSessionCookie) + "=" + moved->id() + cookie_tail);
  }
}

}  // namespace velmora
