// HttpServer: velmora-server's HTTP/1.1 front end: serves one installation's web root, running ".asp"
// pages through the page engine and sending every other file as it is.
//
//   RequestLog log;
//   HttpServer server(installation, log, {.threads = 64});
//   int port = server.Bind({"127.0.0.1", 8080});   // port 0 picks a free port
//   server.Serve();                                  // blocks until Stop()
//
// A request goes: header limit check -> path resolution (WebPathResolver: 400 malformed, 403 refused,
// 404 missing, 301 for a folder without "/") -> a page (PageRunner) or a static file (ServeStaticFile)
// -> the request log. Sessions travel in the HttpOnly, SameSite=Lax cookie "VELMORA_SESSION"; a new
// session is kept (and its cookie sent) only once a page has stored something in it; a session whose
// "UserID" a page changes (a login) moves to a new id.
//
// Limits: a worker pool of `threads`, keep-alive, read and write timeouts so that a slow or stuck
// client holds one worker for a bounded time only, header bytes (max_header_bytes, 400 above) and body
// bytes (max_body_bytes, 413 above) from the installation.
//
// Failure: Bind throws std::runtime_error when the address cannot be bound; the constructor throws
// velmora::Error when the web root does not exist. Errors of single requests never escape.
// Thread-safety: Stop may be called from any thread (for example a signal-waiting thread).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/installation.h"
#include "server/request_log.h"
#include "server/server_config.h"
#include "server/session_store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace velmora {

class ComponentRegistry;
class InProcessHost;
class PageEngine;
class PageRunner;
class WebPathResolver;

inline constexpr const char* kSessionCookie = "VELMORA_SESSION";

struct HttpServerOptions {
  // Each open connection (a slow sender, an idle keep-alive) holds a worker until its timeout, so the
  // pool is sized well above the number of pages that run at once.
  int threads = 64;
  int read_timeout_seconds = 10;
  int write_timeout_seconds = 10;
  int keep_alive_seconds = 5;
  int keep_alive_max_requests = 100;
};

class HttpServer {
 public:
  HttpServer(Installation installation, RequestLog& log, HttpServerOptions options = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the address and prepares the host: the application value "domain" is set from the
  // installation (a domain naming port 0 gets the bound port). Returns the bound port.
  int Bind(const ListenAddress& address);
  // Serves until Stop(). REQUIRES: Bind succeeded.
  void Serve();
  // Serve on a background thread; Stop() joins it.
  void ServeInBackground();
  void Stop();

  int port() const { return port_; }
  const Installation& installation() const { return installation_; }
  SessionStore& sessions() { return sessions_; }
  InProcessHost& host() { return *host_; }  // REQUIRES: Bind succeeded

 private:
  void Handle(const httplib::Request& req, httplib::Response& res);

  Installation installation_;
  RequestLog& log_;
  HttpServerOptions options_;
  SessionStore sessions_;
  std::unique_ptr<httplib::Server> http_;
  std::unique_ptr<WebPathResolver> resolver_;
  std::unique_ptr<ComponentRegistry> registry_;
  std::unique_ptr<InProcessHost> host_;
  std::unique_ptr<PageEngine> engine_;
  std::unique_ptr<PageRunner> runner_;
  std::thread background_;
  std::atomic<bool> background_done_{false};
  int port_ = 0;
};

}  // namespace velmora
