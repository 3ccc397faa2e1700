/*
 * Builds, runs and stops one HTTP server with an optional TLS side. The constructor turns settings
 * into limits and chooses database or memory stores; Bind opens the socket and wires page
 * execution, dispatcher and listener; BindTls may then add a second listener on the same loops and
 * connection context. ServeInBackground starts the loops and listeners, and Serve also blocks
 * until Stop has finished. The parts hold references to one another, so the order in which Bind
 * builds them and Stop takes them down matters. Metrics collectors and NotReady read the live
 * parts.
 */
#include "server/host/http_server.h"

#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "platform/component/component_registry.h"
#include "platform/database/connection_string.h"
#include "platform/error.h"
#include "platform/host/in_process_host.h"
#include "server/host/backup_streams.h"
#include "server/http/http_connection.h"
#include "server/http/connection_tracker.h"
#include "server/http/event_loops.h"
#include "server/http/listener.h"
#include "server/http/loop_watchdog.h"
#include "server/http/service_paths.h"
#include "server/http/mime_types.h"
#include "server/http/page_workers.h"
#include "server/http/trusted_proxies.h"
#include "server/sessions/database_session_store.h"
#include "server/sessions/memory_session_store.h"
#include "server/pages/page_engine.h"
#include "server/host/visit_flusher.h"
#include "server/workers/page_processes.h"
#include "server/workers/page_routes.h"
#include "server/pages/page_runner.h"
#include "server/pages/password_component.h"
#include "server/pages/text_page_cache.h"
#include "server/webroot/web_path.h"
#include "server/tls/tls_front.h"
#include "server/certificates/certificate_orders.h"

namespace velmora {
namespace {

// Connections the descriptor limit leaves room for, keeping some for files, the database and logs.
size_t ConnectionsTheDescriptorsAllow() {
  // A limit of 1024 leaves 896 connections, while a limit of 256 is halved to 128. Halving small
  // limits also avoids the subtraction wrapping round below 128, since the type is unsigned. A
  // limit that is infinite or cannot be read counts as 10000.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 10000;
  return limit.rlim_cur > 256 ? static_cast<size_t>(limit.rlim_cur - 128) : static_cast<size_t>(limit.rlim_cur / 2);
}

}  // namespace

// Prepares limits and stores but binds no port and creates no event loops; Bind does both. Member
// names or locks that RefreshIfOlder reports as unreadable are logged, and the construction goes
// on.
HttpServer::HttpServer(Installation installation, RequestLog& log, HttpServerOptions options)
    : installation_(std::move(installation)),
      log_(log),
      resolver_(std::make_unique<WebPathResolver>(installation_)),
      mime_types_(std::make_unique<MimeTypes>(MimeTypes::Load())),
      page_program_(options.page_program),
      text_pages_enabled_(options.text_pages),
      options_(options) {
  limits_.max_header_bytes = installation_.max_header_bytes;
  limits_.max_body_bytes = installation_.max_body_bytes;
  // Threads and queue length are raised to at least 1, so a setting of 0 still leaves one worker
  // and one waiting place.
  limits_.page_workers = std::max(1, options.threads);
  limits_.page_queue = std::max<size_t>(1, options.page_queue);
  // The shares are worked out from the corrected thread count, and the results, not the configured
  // member values, go into limits_. Bind later hands these same numbers to PageWorkers.
  const PageWorkerShares shares = PageWorkerShares::ForThreads(limits_.page_workers, installation_.member_workers,
                                                               installation_.workers_per_member);
  limits_.member_workers = shares.members;
  limits_.workers_per_member = shares.per_member;
  limits_.member_queue = std::max<size_t>(1, installation_.member_queue);
  limits_.member_penalty_stops = installation_.member_penalty_stops;
  limits_.member_penalty_window = std::chrono::seconds(installation_.member_penalty_seconds);
  // A connection count given in the options is taken as it stands. Only when it is 0 does the
  // descriptor limit lower the default already in limits_; it never raises it.
  limits_.max_connections = options.max_connections != 0
                                ? options.max_connections
                                : std::min<size_t>(limits_.max_connections, ConnectionsTheDescriptorsAllow());
  const auto idle_timeout = std::chrono::minutes(std::max(1, installation_.session_timeout_minutes));
  // With a database, sessions, bound names and locked members come from it, and the session store
  // uses front_pool_. Without one, front_pool_ and locked_sites_ stay null, and later code has to
  // allow for that.
  if (SiteConnection(installation_.web_root).Exists()) {
    front_pool_ = std::make_shared<ConnectionPool>();
    sessions_ = std::make_unique<DatabaseSessionStore>(installation_, idle_timeout, front_pool_);
    site_names_ = std::make_unique<SiteNames>(installation_);
    // An empty age asks for a read now, whatever was read before. The returned text is empty on
    // success and otherwise says what failed.
    if (std::string failed = site_names_->RefreshIfOlder({}); !failed.empty()) {
      log_.Error("the bound domain names could not be read: " + failed);
    }
    locked_sites_ = std::make_unique<LockedSites>(installation_);
    if (std::string failed = locked_sites_->RefreshIfOlder({}); !failed.empty()) {
      log_.Error("the locked members could not be read: " + failed);
    }
  } else {
    // These sessions live in this process's memory, so they end with it. The binding list starts
    // empty, leaving only the configured suffix to work with.
    sessions_ = std::make_unique<MemorySessionStore>(idle_timeout);
    site_names_ = std::make_unique<SiteNames>(std::vector<SiteBinding>{}, installation_.site_suffix);
  }
  turns_ = std::make_unique<SessionTurns>(limits_.page_queue);
  proxies_ = std::make_unique<TrustedProxies>(installation_.trusted_proxies);
  // Held for the server's life: a restore of this installation refuses while it is.
  serving_lock_ = ServingLock::ForServer(installation_.data_dir);
  event_loops_ = options.event_loops > 0 ? options.event_loops : DefaultEventLoops();
}

HttpServer::~HttpServer() { Stop(); }

// Tells Bind whether pages without script may run on the event loops. No database, or a connection
// string that cannot be parsed, counts as not local, so such pages stay on the page threads; the
// parse failure is also logged.
bool HttpServer::DatabaseIsLocalFile() {
  SiteConnection site(installation_.web_root);
  if (!site.Exists()) return false;
  try {
    return internal::IsEmbeddedServer(internal::ParseConnectionString(site.ConnectionString()).server);
  } catch (const std::exception& e) {
    log_.Error(std::string("the database's connection string cannot be read: ") + e.what());
    return false;
  }
}

// Builds everything that serves plain HTTP and returns the port actually bound, which differs from
// the one asked for when that was 0. The listener is created last, from parts made earlier, and a
// non-null listener_ is what marks the server as bound for BindTls and ServeInBackground.
int HttpServer::Bind(const ListenAddress& address) {
  if (listener_) throw std::logic_error("HttpServer::Bind called twice");
  loops_ = std::make_unique<EventLoops>(event_loops_);
  boost::asio::ip::tcp::acceptor acceptor = BindListeningSocket(loops_->First(), address);
  port_ = acceptor.local_endpoint().port();

  // A domain that names port 0 follows the port actually bound.
  std::string& domain = installation_.domain;
  std::string trimmed = domain;
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  if (trimmed.ends_with(":0")) domain = trimmed.substr(0, trimmed.size() - 1) + std::to_string(port_);

  registry_ = std::make_unique<ComponentRegistry>(installation_.library_dir.string());
  registry_->AddLibrary("host", &RegisterHostClasses);
  host_ = std::make_unique<InProcessHost>(installation_, *registry_);
  host_->SetMailTally(&metrics_.mails());
  host_->application().Set("domain", Variant(installation_.domain));
  host_->application().Set("contact", Variant(installation_.contact));
  if (SiteConnection(installation_.web_root).Exists()) {
    // The mobile home pages this process runs count their visits here; the flusher writes them.
    const std::chrono::milliseconds interval(std::max(1, installation_.visit_flush_ms));
    // The host and the flusher share this one object: pages add to it and the flusher drains it.
    // Without a database neither is set up, and visit_flusher_ stays null.
    visit_counts_ = std::make_shared<VisitCounts>(interval);
    host_->SetVisitCounts(visit_counts_);
    visit_flusher_ = std::make_unique<VisitFlusher>(installation_, visit_counts_, interval, log_);
  }
  const ScriptLimits front_limits{.time = std::chrono::milliseconds(installation_.page_time_limit_ms)};
  // Points at whichever executor the dispatcher will use: the worker processes, the routes in
  // front of them, or the runner in this process. The unique_ptr members own the object, so the
  // pointer must not outlive them.
  PageExecutor* pages = nullptr;
  if (!page_program_.empty()) {
    // There are as many processes as page worker threads, so each thread that runs a page can have
    // a process of its own.
    processes_ = std::make_unique<PageProcesses>(
        host_->installation(), host_->application(), log_,
        PageProcessOptions{.program = page_program_, .processes = limits_.page_workers, .mails = &metrics_.mails()});
    processes_->Start();
    pages = processes_.get();
    if (options_.front_pages) {
      engine_ = std::make_unique<PageEngine>(host_->installation(), front_limits, PageEngine::Pages::kHostCallsOnly);
      runner_ = std::make_unique<PageRunner>(*host_, *engine_, log_);
      // Both the option and a local database file are needed. A page on a loop holds up the other
      // connections of that loop while it waits, which a database across the network could make
      // long.
      const bool on_loop = options_.loop_pages && DatabaseIsLocalFile();
      routes_ = std::make_unique<PageRoutes>(*engine_, *runner_, *processes_, on_loop);
      pages = routes_.get();
      log_.Info(on_loop ? "pages without script run on the event loops (the database is the local SQLite file)"
                        : "pages without script run on the page threads");
    }
  } else {
    // With no page program, the engine runs pages inside this process and no worker processes
    // exist. processes_ and routes_ stay null, and the code that reports or stops processes checks
    // for that.
    engine_ = std::make_unique<PageEngine>(host_->installation(), front_limits);
    runner_ = std::make_unique<PageRunner>(*host_, *engine_, log_);
    pages = runner_.get();
  }
  workers_ = std::make_unique<PageWorkers>(
      limits_.page_workers, limits_.page_queue,
      PageWorkerShares{.members = limits_.member_workers,
                       .per_member = limits_.workers_per_member,
                       .member_queue = limits_.member_queue,
                       .penalty_stops = limits_.member_penalty_stops,
                       .penalty_window = limits_.member_penalty_window,
                       .time_limit = std::chrono::milliseconds(installation_.page_time_limit_ms)},
      log_);
  backup_streams_ = std::make_unique<BackupStreams>(installation_, log_);
  if (text_pages_enabled_) text_pages_ = std::make_unique<TextPageCache>(host_->installation());

  AddressRanges metrics_allow;
  try {
    // A malformed address list makes Bind fail with an Error naming the setting, before any
    // listener exists, so a typing mistake does not go unnoticed.
    metrics_allow = AddressRanges::Parse(installation_.metrics_allow);
  } catch (const std::invalid_argument& e) {
    throw Error(err::kTypeMismatch, std::string("metrics_allow: ") + e.what());
  }
  service_ = std::make_unique<ServicePaths>(ServicePathParts{metrics_, std::move(metrics_allow), [this] { return NotReady(); }});
  // The dispatcher gets references to the required parts and plain pointers to the optional ones,
  // where null means the feature is off: text_pages_, locked_sites_ and routes_ may each be null
  // here. All of them must stay alive as long as the dispatcher.
  dispatcher_ = std::make_unique<RequestDispatcher>(
      DispatchParts{*resolver_, *mime_types_, *sessions_, *turns_, *pages, *workers_, log_, *site_names_,
                    installation_, backup_streams_.get(), installation_.data_dir / "certificates" / "challenges",
                    service_.get(), &metrics_, text_pages_.get(), locked_sites_.get(), routes_.get()},
      limits_);
  tracker_ = std::make_unique<ConnectionTracker>();
  // An empty proxy list is passed as null, so connections need no separate test for a list without
  // entries.
  context_ = std::make_unique<ConnectionContext>(ConnectionContext{
      limits_, *dispatcher_, *tracker_, log_, &metrics_, proxies_->empty() ? nullptr : proxies_.get()});
  AddCollectors();
  listener_ = std::make_unique<Listener>(*loops_, *context_, std::move(acceptor));
  return port_;
}

// Adds HTTPS to a server that is already bound. It needs Bind first because it reuses loops_,
// context_ and dispatcher_, and a second call throws.
int HttpServer::BindTls(const ListenAddress& address) {
  if (!listener_) throw std::logic_error("HttpServer::BindTls before Bind");
  if (tls_listener_) throw std::logic_error("HttpServer::BindTls called twice");
  boost::asio::ip::tcp::acceptor acceptor = BindListeningSocket(loops_->First(), address);
  tls_port_ = acceptor.local_endpoint().port();
  tls_front_ = std::make_unique<TlsFront>(
      TlsFrontFiles{installation_.tls_certificate, installation_.tls_key, installation_.data_dir / "certificates"},
      log_);
  // The certificates are loaded before the listener is built on the front's context and before the
  // dispatcher is told that HTTPS exists.
  tls_front_->Reload(TlsFront::kAll);
  tls_listener_ = std::make_unique<Listener>(*loops_, *context_, std::move(acceptor), &tls_front_->context());
  // The dispatcher gets the bound TLS port and a way to ask whether a host name is covered by a
  // certificate. The lambda keeps a raw pointer, so tls_front_ must outlive the dispatcher's use
  // of it.
  dispatcher_->EnableHttps(
      HttpsTarget{tls_port_, [front = tls_front_.get()](std::string_view host) { return front->Covers(host); }});
  if (!installation_.acme_directory.empty()) {
    // The list is put together anew on each call, so names bound later are included. It can hold
    // the same name twice, for instance when the domain's own name is also among host_names.
    certificate_names_ = std::make_unique<FunctionNames>([this] {
      // Names bound on another host reach this one through the database.
      if (std::string failed = site_names_->RefreshIfOlder(std::chrono::seconds(5)); !failed.empty()) {
        log_.Error("the bound domain names could not be read (the names read before stay): " + failed);
      }
      std::vector<std::string> names = options_.certificate_names ? options_.certificate_names() : std::vector<std::string>{};
      // Every name bound to a member's site, primary and alias.
      for (std::string& name : site_names_->AllNames()) names.push_back(std::move(name));
      // The installation's own host names.
      for (const std::string& name : installation_.host_names) names.push_back(name);
      // The installation's own name, from its domain ("https://panel.example.com:8443/" -> panel.example.com).
      std::string own = installation_.domain;
      if (size_t scheme = own.find("://"); scheme != std::string::npos) own = own.substr(scheme + 3);
      own = own.substr(0, own.find_first_of(":/"));
      boost::system::error_code ec;
      boost::asio::ip::make_address(own, ec);
      if (!own.empty() && ec && own != "localhost") names.push_back(own);
      return names;
    });
    CertificateOrderSettings settings;
    settings.acme = {installation_.acme_directory, installation_.acme_email, installation_.acme_ca_file.string()};
    settings.folder = installation_.data_dir / "certificates";
    settings.orders_per_hour = std::max(1, installation_.acme_orders_per_hour);
    settings.check_interval = options_.certificate_check_interval;
    settings.first_retry = options_.certificate_first_retry;
    // The callback asks the TLS front for changed certificates only, where BindTls and
    // ReloadCertificates load all of them.
    orders_ = std::make_unique<CertificateOrders>(settings, *certificate_names_, log_,
                                                  [this] { tls_front_->Reload(TlsFront::kChanged); });
    // Registered only where orders_ has just been created, because the collector uses orders_
    // without a null check.
    AddCertificateCollector();
    // With a database the lease and the states are rows every host and the panel read.
    if (SiteConnection(installation_.web_root).Exists()) {
      orders_->KeepRecordsIn(std::make_unique<CertificateLedger>(installation_, ThisHolder()));
    }
    // A name bound in the panel is ordered at once, not at the next round.
    site_names_->OnChange([orders = orders_.get()] { orders->Wake(); });
  }
  return tls_port_;
}

void HttpServer::ReloadCertificates() {
  if (tls_front_) tls_front_->Reload(TlsFront::kAll);
}

// Starts serving and returns at once; a second call does nothing. The test of stopped_ comes
// before the test of listener_ because Stop resets the listener: serving after a stop returns
// quietly instead of throwing.
void HttpServer::ServeInBackground() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  // A Stop() that came first (a signal right after binding) leaves nothing to serve.
  if (serving_ || stopped_) return;
  if (!listener_) throw std::logic_error("HttpServer::Serve before Bind");
  serving_ = true;
  // The loops start first, since the listeners work on them. Certificate orders follow once the
  // listeners have been started, and the watchdog comes last, when there are running loops to
  // watch.
  loops_->Start();
  listener_->Start();
  if (tls_listener_) tls_listener_->Start();
  if (orders_) orders_->Start();
  // The watchdog is optional: it needs a notifier and an interval above zero.
  if (options_.notifier != nullptr && options_.notifier->watchdog_interval().count() > 0) {
    watchdog_ = std::make_unique<LoopWatchdog>(*loops_, *options_.notifier);
    watchdog_->Start();
  }
}

// Registers two collectors, one for page workers and one for sessions and the database pool. They
// capture this and read the parts at the time they are called, so they hold no figures of their
// own.
void HttpServer::AddCollectors() {
  metrics_.AddCollector([this](MetricsText& out) {
    const PageWorkers::Load load = workers_->CurrentLoad();
    out.Family("velmora_page_workers", "gauge", "Page worker threads each pool may hold.");
    out.Sample("velmora_page_workers", {{"pool", "installation"}}, static_cast<int64_t>(load.threads));
    out.Sample("velmora_page_workers", {{"pool", "members"}}, static_cast<int64_t>(load.members_share));
    out.Family("velmora_page_workers_busy", "gauge", "Page worker threads running a page now.");
    out.Sample("velmora_page_workers_busy", {{"pool", "installation"}}, static_cast<int64_t>(load.installation_busy));
    out.Sample("velmora_page_workers_busy", {{"pool", "members"}}, static_cast<int64_t>(load.members_busy));
    out.Family("velmora_page_workers_waiting", "gauge", "Pages waiting for a page worker.");
    out.Sample("velmora_page_workers_waiting", {{"pool", "installation"}},
               static_cast<int64_t>(load.installation_waiting));
    out.Sample("velmora_page_workers_waiting", {{"pool", "members"}}, static_cast<int64_t>(load.members_waiting));
    if (processes_) {
      const std::vector<pid_t> pids = processes_->Pids();
      // Only ids above zero count as running processes; NotReady reads the list by the same rule.
      out.Gauge("velmora_page_worker_processes", "Page worker processes running.", {},
                static_cast<int64_t>(std::count_if(pids.begin(), pids.end(), [](pid_t pid) { return pid > 0; })));
    }
  });
  metrics_.AddCollector([this](MetricsText& out) {
    // The database store counts its rows: a database that does not answer shows no sample.
    try {
      const size_t held = sessions_->size();
      out.Gauge("velmora_sessions", "Visitor sessions held.", {}, static_cast<int64_t>(held));
    } catch (const std::exception&) {
      // The exception stops here, so a database failure costs the session figure only, and the
      // pool figures below are still written.
      metrics_.CountDatabaseError();
    }
    if (front_pool_) {
      // taken counts each connection handed out and opened only the new ones. With 100 taken and 4
      // opened, most were reused.
      const ConnectionPool::Use use = front_pool_->Usage();
      out.Gauge("velmora_database_pool_idle_connections", "Open database connections of the front kept for reuse.",
                {}, static_cast<int64_t>(use.idle));
      out.Family("velmora_database_pool_taken_total", "counter", "Database connections the front took from its pool.");
      out.Sample("velmora_database_pool_taken_total", {}, static_cast<int64_t>(use.taken));
      out.Family("velmora_database_pool_opened_total", "counter", "Database connections the front's pool opened.");
      out.Sample("velmora_database_pool_opened_total", {}, static_cast<int64_t>(use.opened));
      out.Family("velmora_database_pool_open_failures_total", "counter",
                 "Database connections the front's pool failed to open.");
      out.Sample("velmora_database_pool_open_failures_total", {}, static_cast<int64_t>(use.open_failures));
    }
  });
}

// Writes two families per certificate name. The states are walked twice because the Prometheus
// text format keeps all samples of one family together under its heading.
void HttpServer::AddCertificateCollector() {
  metrics_.AddCollector([this](MetricsText& out) {
    const std::vector<CertificateState> states = orders_->States();
    const std::time_t now = std::time(nullptr);
    out.Family("velmora_certificate_expiry_days", "gauge", "Days until the name's stored certificate expires.");
    for (const CertificateState& state : states) {
      // A name without a stored expiry time gets no expiry sample, yet it still appears in the
      // failure family below.
      if (state.valid_until <= 0) continue;
      // The difference is in seconds: 216000 seconds left gives 2.5 days. Once a certificate has
      // expired the value turns negative.
      out.Sample("velmora_certificate_expiry_days", {{"name", state.name}},
                 static_cast<double>(state.valid_until - now) / 86400.0);
    }
    out.Family("velmora_certificate_order_failed", "gauge", "Whether the name's last certificate order failed.");
    for (const CertificateState& state : states) {
      out.Sample("velmora_certificate_order_failed", {{"name", state.name}},
                 static_cast<int64_t>(state.state == "failed" ? 1 : 0));
    }
  });
}

// Returns an empty text when the server is ready and otherwise a short reason. The checks run from
// near to far, and the database is asked only if the workers and processes are up, so the first
// reason found is the one given.
std::string HttpServer::NotReady() {
  std::string why;
  std::string detail;
  if (workers_->CurrentLoad().stopped) {
    why = "the page workers are stopped";
  } else if (processes_) {
    const std::vector<pid_t> pids = processes_->Pids();
    // One living process is enough to count as ready.
    if (std::none_of(pids.begin(), pids.end(), [](pid_t pid) { return pid > 0; })) why = "no page worker process runs";
  }
  if (why.empty()) {
    detail = sessions_->Unreachable();
    // The answer names no database address or file: the log has the details.
    if (!detail.empty()) why = "the database does not answer";
  }
  // Repeated checks log only when the reason changes, so a database that stays down gives one
  // error line and one line when it is back. The lock covers the comparison and the update, which
  // keeps simultaneous checks from logging the same change twice.
  std::lock_guard<std::mutex> lock(ready_mutex_);
  if (why != last_not_ready_) {
    if (why.empty()) log_.Info("ready again: the database answers and the page workers are up");
    else log_.Error("not ready: " + why + (detail.empty() ? "" : ": " + detail));
    last_not_ready_ = why;
  }
  return why;
}

// The wait tests stopped_ itself, so a Stop that came before or between these steps is not missed
// and Serve returns.
void HttpServer::Serve() {
  ServeInBackground();
  std::unique_lock<std::mutex> lock(state_mutex_);
  state_changed_.wait(lock, [this] { return stopped_; });
}

// Ends serving in order: no new connections, then running requests, then workers, loops and the
// remaining writers. The state mutex is held throughout, so a second caller waits and then finds
// stopped_ set. The destructor calls it too, which makes an earlier explicit Stop harmless.
void HttpServer::Stop() {
  std::unique_lock<std::mutex> lock(state_mutex_);
  if (stopped_) return;
  // A server that was bound but never served has nothing to drain and goes straight to releasing
  // its parts.
  if (serving_) {
    if (watchdog_) watchdog_->Stop();
    if (orders_) orders_->Stop();
    listener_->Stop();
    if (tls_listener_) tls_listener_->Stop();
    tracker_->StartDraining();
    tracker_->ForEach([](const std::shared_ptr<HttpConnection>& connection) { connection->Drain(); });
    const auto start = std::chrono::steady_clock::now();
    // Both deadlines count from the same start on the steady clock, so a change of the system time
    // cannot stretch or shorten them.
    const auto give_up = start + limits_.drain_timeout;
    bool pages_stopped = false;
    while (tracker_->in_flight() > 0 && std::chrono::steady_clock::now() < give_up) {
      // Pages get a few seconds to end; then their worker processes are killed, so that a looping
      // page does not hold the stop.
      if (!pages_stopped && processes_ && std::chrono::steady_clock::now() >= start + limits_.page_stop_grace) {
        log_.Error("stopping: pages still running are stopped");
        processes_->StopAll();
        pages_stopped = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Requests can remain only if the drain time ran out. They are logged, and the stop goes on
    // without them.
    if (tracker_->in_flight() > 0) {
      log_.Error("stopping with " + std::to_string(tracker_->in_flight()) + " requests unfinished");
    }
    // Pages still queued run (or, with worker processes, answer 503) and post their answers to loops
    // that still run.
    if (processes_) processes_->StopAll();
    workers_->Stop();
    loops_->Stop();
  }
  // The connections go with their loops, before the parts they refer to.
  listener_.reset();
  // Both listeners were built on *loops_, so they are released before the loops.
  tls_listener_.reset();
  loops_.reset();
  // No page runs any more: the visits they counted are written.
  if (visit_flusher_) visit_flusher_->Stop();
  // The connections have closed their pipes: backup writers stop at their next write.
  if (backup_streams_) backup_streams_->Wait();
  serving_lock_ = ServingLock();  // nothing is served any more: a restore may go ahead
  // Set only after everything above is done, so when Serve returns, the drain is over and the
  // serving lock has been given up.
  stopped_ = true;
  lock.unlock();
  state_changed_.notify_all();
}

}  // namespace velmora
