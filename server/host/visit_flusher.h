// VisitFlusher: writes the host's tally of mobile home visits (platform/host/visit_counts.h) into
// the installation's database: a thread flushes it every `interval` (visit_flush_ms, 100 by default;
// from the start of one flush to the start of the next) and Stop writes what is left, so a server
// stopped with SIGTERM loses no visit; a crash loses those since the last flush.
//
//   auto counts = std::make_shared<VisitCounts>();
//   VisitFlusher flusher(installation, counts, std::chrono::milliseconds(100), log);   // starts
//   ...
//   flusher.Stop();   // after the last page: writes the pending visits; the destructor does too
//
// The database is the web root's conn.asp's (SiteConnection), on a connection kept between flushes.
// Failure: a flush that fails is logged (once until one succeeds again) and its visits stay counted
// for the next one.
// Thread-safety: Stop may be called from any thread, once or more.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/database/connection_pool.h"
#include "platform/host/visit_counts.h"
#include "platform/installation.h"
#include "server/installation/site_connection.h"
#include "server/log/request_log.h"

namespace velmora {

class VisitFlusher {
 public:
  VisitFlusher(const Installation& installation, std::shared_ptr<VisitCounts> counts,
               std::chrono::milliseconds interval, RequestLog& log);
  ~VisitFlusher();
  VisitFlusher(const VisitFlusher&) = delete;
  VisitFlusher& operator=(const VisitFlusher&) = delete;

  void Stop();

 private:
  void Loop();
  void FlushOnce();

  DatabaseConfig config_;
  SiteConnection site_;
  std::shared_ptr<VisitCounts> counts_;
  std::chrono::milliseconds interval_;
  RequestLog& log_;
  bool failing_ = false;  // the last flush failed (logged)
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace velmora
