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
// While it exists the server holds the serving lock of the installation's data folder
// (backup/serving_lock.h), so that a restore of the installation refuses; a page's backup download is
// written by a BackupStreams writer thread, outside the page time limit.
// Certificates: with acme_directory set, BindTls also starts the CertificateOrders (server/certificates)
// for the installation's own name and options.certificate_names; they store into the data folder's
// certificates/, which the front reloads as it changes.
// HTTPS: BindTls adds a listener beside the plain one whose connections speak TLS (TlsFront: the
// installation's own certificate from tls_certificate/tls_key and the stored ones of the data
// folder's certificates/, chosen by SNI); ReloadCertificates reads them again (SIGHUP). Plain HTTP
// for a host with a certificate then moves to HTTPS (request_dispatcher.h). Behind the operator's
// own proxies (trusted_proxies) their X-Forwarded-Proto/-For count (trusted_proxies.h).
//
// Monitoring: the server owns the process's Metrics (metrics(): jobs such as the daily run set their
// outcome there) and answers /metrics, /healthz and /readyz on the installation's own names
// (server/http/service_paths.h). With options.notifier set and a watchdog asked for, the event
// loops' answers keep the service manager's watchdog fed (LoopWatchdog) while the server serves.
//
// Failure: the constructor throws std::invalid_argument for an entry of trusted_proxies that is no
// address or range. Bind throws ListenError (a std::runtime_error naming the port) when the address cannot be
// bound, for example because another server listens there; the constructor throws velmora::Error when
// the web root does not exist or a restore holds the data folder. Errors of single requests never escape.
// Thread-safety: Stop may be called from any thread (for example a signal-waiting thread). Stop
// drains: it stops accepting, closes idle connections, lets requests in flight finish (up to
// drain_timeout; page worker processes still running a page after page_stop_grace are killed, their
// pages answer 500) and then stops the loops and the page workers.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "backup/serving_lock.h"
#include "platform/installation.h"
#include "server/http/http_limits.h"
#include "server/http/request_dispatcher.h"
#include "server/log/metrics.h"
#include "server/log/request_log.h"
#include "server/log/service_notify.h"
#include "server/installation/server_config.h"
#include "server/sessions/session_store.h"
#include "server/sessions/session_turns.h"

namespace velmora {

class BackupStreams;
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
class PageRoutes;
class VisitCounts;
class VisitFlusher;
class TextPageCache;
class PageWorkers;
class TlsFront;
class TrustedProxies;
class CertificateNames;
class CertificateOrders;
class ConnectionPool;
class LoopWatchdog;
class ServicePaths;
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
  // The names certificates are ordered for when acme_directory is set, besides the installation's
  // own (the domain's host).
  std::function<std::vector<std::string>()> certificate_names = {};
  std::chrono::milliseconds certificate_check_interval{60 * 1000};
  std::chrono::seconds certificate_first_retry{60};
  // Pages of text only (text_page_cache.h) answered by the front from their kept bytes; false: every
  // page runs in a worker.
  bool text_pages = true;
  // Where "WATCHDOG=1" goes while the loops answer; nullptr (or no watchdog asked for): nowhere.
  // It outlives the server.
  const ServiceNotifier* notifier = nullptr;
  // With page_program: pages that run no script (page_routes.h) run in this process; false: every
  // page runs in a worker process.
  bool front_pages = true;
  // With front_pages and the installation's database the local SQLite file: the installation's
  // pages that run no script run on the event loop that received them (loop_pages.h); false: on
  // the page threads. On a database server they always run on the page threads.
  bool loop_pages = true;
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
  // Binds the HTTPS listener and loads the certificates. Returns the bound port. REQUIRES: Bind
  // succeeded, before Serve.
  int BindTls(const ListenAddress& address);
  // Reads every certificate again; one that fails keeps the one before (logged).
  void ReloadCertificates();
  // Serves until Stop(). REQUIRES: Bind succeeded.
  void Serve();
  // Serve on background threads; Stop() joins them.
  void ServeInBackground();
  void Stop();

  int port() const { return port_; }
  int tls_port() const { return tls_port_; }
  CertificateOrders* certificate_orders() { return orders_.get(); }  // null without ACME
  TlsFront* tls() { return tls_front_.get(); }  // null without BindTls
  const Installation& installation() const { return installation_; }
  const HttpLimits& limits() const { return limits_; }
  SessionStore& sessions() { return *sessions_; }
  // The domains bound to members' sites, as the front routes by them (for the certificates too).
  SiteNames& site_names() { return *site_names_; }
  InProcessHost& host() { return *host_; }  // REQUIRES: Bind succeeded
  Metrics& metrics() { return metrics_; }
  // Why the server should get no visitors now ("" when it is ready): the database (through the
  // sessions' store) does not answer, or no page worker is up. Changes of the reason are logged.
  std::string NotReady();
  // The mobile home visits not yet written (null without the installation's database).
  VisitCounts* visit_counts() { return visit_counts_.get(); }

 private:
  // Registers what /metrics reads from the parts at scrape time. REQUIRES: the parts exist.
  void AddCollectors();
  void AddCertificateCollector();  // REQUIRES: orders_
  // Whether conn.asp names the embedded database (a file of the data folder); false without one.
  bool DatabaseIsLocalFile();

  Installation installation_;
  RequestLog& log_;
  Metrics metrics_;
  HttpLimits limits_;
  std::shared_ptr<ConnectionPool> front_pool_;  // the sessions' connections; null without a database
  std::unique_ptr<SessionStore> sessions_;
  std::unique_ptr<SessionTurns> turns_;
  std::unique_ptr<WebPathResolver> resolver_;
  std::unique_ptr<SiteNames> site_names_;
  std::unique_ptr<LockedSites> locked_sites_;  // nullptr without the installation's database
  std::unique_ptr<MimeTypes> mime_types_;
  std::unique_ptr<ComponentRegistry> registry_;
  std::unique_ptr<InProcessHost> host_;
  std::unique_ptr<PageEngine> engine_;
  std::unique_ptr<PageRunner> runner_;
  std::unique_ptr<PageProcesses> processes_;
  std::unique_ptr<PageRoutes> routes_;  // pages without script in this process, the others in workers
  std::shared_ptr<VisitCounts> visit_counts_;
  std::unique_ptr<VisitFlusher> visit_flusher_;
  std::unique_ptr<TextPageCache> text_pages_;  // pages of text only, answered by the front
  std::filesystem::path page_program_;
  bool text_pages_enabled_ = true;
  std::unique_ptr<PageWorkers> workers_;
  std::unique_ptr<BackupStreams> backup_streams_;
  std::unique_ptr<ServicePaths> service_;
  std::unique_ptr<RequestDispatcher> dispatcher_;
  std::unique_ptr<ConnectionTracker> tracker_;
  std::unique_ptr<TrustedProxies> proxies_;
  std::unique_ptr<ConnectionContext> context_;
  std::unique_ptr<EventLoops> loops_;
  std::unique_ptr<Listener> listener_;
  ServingLock serving_lock_;
  std::unique_ptr<TlsFront> tls_front_;
  std::unique_ptr<Listener> tls_listener_;
  std::unique_ptr<CertificateNames> certificate_names_;
  std::unique_ptr<CertificateOrders> orders_;
  std::unique_ptr<LoopWatchdog> watchdog_;
  HttpServerOptions options_;
  int event_loops_ = 1;
  int port_ = 0;
  int tls_port_ = 0;

  std::mutex state_mutex_;
  std::condition_variable state_changed_;
  std::mutex ready_mutex_;
  std::string last_not_ready_;  // guarded by ready_mutex_
  bool serving_ = false;
  bool stopped_ = false;
};

}  // namespace velmora
