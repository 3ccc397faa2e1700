// HttpServer: velmora-server's HTTP/1.1 front end: serves one installation's web root, running ".asp"
// pages through the page engine and sending every other file as it is.
//
//   RequestLog log;
//   HttpServer server(installation, log, {.threads = 16});
//   int port = server.Bind({"127.0.0.1", 8080});   // port 0 picks a free port
//   server.Serve();                                  // blocks until Stop()
//
// The parts (all in server/http/): event loops (one per core by default) own every connection and
// never block: the Listener accepts, each HttpConnection reads a request until head and body have fully
// arrived, the RequestDispatcher answers static files, refusals and redirects at once and hands pages
// to the bounded pool of PageWorkers, whose answers come back to the loop to be written. Connections
// therefore cost no thread; slow or idle clients hold no page worker. Every limit is a named setting
// of HttpLimits (header and body size from the installation).
//
// Sessions travel in the HttpOnly, SameSite=Strict cookie "VELMORA_SESSION"; a new session is kept
// (and its cookie sent) only once a page has stored something in it; a session whose "UserID" a page
// changes (a login) moves to a new id. They are kept in the installation's database when the web root
// has a conn.asp (DatabaseSessionStore: a restart keeps them, other hosts on the database continue
// them), else in memory; the requests of one session run one after another (SessionTurns).
//
// Failure: Bind throws ListenError (a std::runtime_error naming the port) when the address cannot be
// bound, for example because another server listens there; the constructor throws velmora::Error when
// the web root does not exist. Errors of single requests never escape.
// Thread-safety: Stop may be called from any thread (for example a signal-waiting thread). Stop
// drains: it stops accepting, closes idle connections, lets requests in flight finish (up to
// drain_timeout; page worker processes still running a page after page_stop_grace are killed, their
// pages answer 500) and then stops the loops and the page workers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/installation.h"
#include "server/http/http_limits.h"
#include "server/http/request_dispatcher.h"
#include "server/log/request_log.h"
#include "server/installation/server_config.h"
#include "server/sessions/session_store.h"
#include "server/sessions/session_turns.h"

namespace velmora {

class ComponentRegistry;
class ConnectionTracker;
class EventLoops;
class InProcessHost;
class Listener;
class MimeTypes;
class PageEngine;
class PageExecutor;
class PageProcesses;
class PageRunner;
class TextPageCache;
class PageWorkers;
class WebPathResolver;
struct ConnectionContext;

struct HttpServerOptions {
  int threads = 16;                // page workers; connections need none
  int event_loops = 0;             // 0: one per core
  size_t page_queue = 256;         // pages waiting for a worker before 503
  size_t max_connections = 0;      // 0: as many as the descriptor limit allows (at most 10000)
  // The program that runs page worker processes ("velmora-server", which takes "--page-worker"): pages
  // then run in `threads` worker processes that are killed past the page time limit (page_processes.h).
  // Empty: pages run on the page worker threads of this process, and a page that loops without
  // allocating cannot be stopped.
  std::filesystem::path page_program;
  // Pages of text only (text_page_cache.h) answered by the front from their kept bytes; false: every
  // page runs in a worker.
  bool text_pages = true;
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
  // Serve on background threads; Stop() joins them.
  void ServeInBackground();
  void Stop();

  int port() const { return port_; }
  const Installation& installation() const { return installation_; }
  const HttpLimits& limits() const { return limits_; }
  SessionStore& sessions() { return *sessions_; }
  // The domains bound to members' sites, as the front routes by them (for the certificates too).
  SiteNames& site_names() { return *site_names_; }
  InProcessHost& host() { return *host_; }  // REQUIRES: Bind succeeded

 private:
  Installation installation_;
  RequestLog& log_;
  HttpLimits limits_;
  std::unique_ptr<SessionStore> sessions_;
  std::unique_ptr<SessionTurns> turns_;
  std::unique_ptr<WebPathResolver> resolver_;
  std::unique_ptr<SiteNames> site_names_;
  std::unique_ptr<MimeTypes> mime_types_;
  std::unique_ptr<ComponentRegistry> registry_;
  std::unique_ptr<InProcessHost> host_;
  std::unique_ptr<PageEngine> engine_;
  std::unique_ptr<PageRunner> runner_;
  std::unique_ptr<PageProcesses> processes_;
  std::unique_ptr<TextPageCache> text_pages_;  // pages of text only, answered by the front
  std::filesystem::path page_program_;
  bool text_pages_enabled_ = true;
  std::unique_ptr<PageWorkers> workers_;
  std::unique_ptr<RequestDispatcher> dispatcher_;
  std::unique_ptr<ConnectionTracker> tracker_;
  std::unique_ptr<ConnectionContext> context_;
  std::unique_ptr<EventLoops> loops_;
  std::unique_ptr<Listener> listener_;
  int event_loops_ = 1;
  int port_ = 0;

  std::mutex state_mutex_;
  std::condition_variable state_changed_;
  bool serving_ = false;
  bool stopped_ = false;
};

}  // namespace velmora
