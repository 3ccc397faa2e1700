// DailyTimer: the server's own daily run. A thread looks once a minute (the first time a minute
// after the start) whether the day's run is due
// (daily_run_hour by the database clock, not yet run today) and then runs it in this process
// (server/installation/daily_page.h); on several hosts of one database only the one holding the
// lease runs it, the others find it done. Installations that run "velmora-server --run-daily" from
// cron or a systemd timer set daily_run = off, and no DailyTimer is started.
//
//   DailyTimer timer(installation, log, &server.metrics());   // starts the thread
//   ...                                    // the destructor stops it and waits for a run in progress
//
// A run that did something, or failed, sets the "daily_run" outcome of the metrics, when given.
// Failure: a run that fails is written to the log and tried again a minute later.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/installation.h"
#include "server/log/metrics.h"
#include "server/log/request_log.h"

namespace velmora {

class DailyTimer {
 public:
  DailyTimer(Installation installation, RequestLog& log, Metrics* metrics = nullptr);
  ~DailyTimer();
  DailyTimer(const DailyTimer&) = delete;
  DailyTimer& operator=(const DailyTimer&) = delete;

 private:
  void Loop();

  Installation installation_;
  RequestLog& log_;
  Metrics* metrics_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace velmora
