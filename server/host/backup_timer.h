// BackupTimer: the server's nightly backup. A thread looks every `interval` (a minute; the first
// time one interval after the start) whether the night's archive is due and writes it
// (scheduled_backup.h); on several hosts of one database only the one holding the lease writes it.
// Each backup that ran sets the "backup" outcome of the metrics and is logged. No BackupTimer is
// started when backup_keep_daily is 0.
//
//   BackupTimer timer(installation, log, &server.metrics());   // starts the thread
//   ...                                    // the destructor stops it and waits for a backup in progress
//
// Failure: a database that cannot be reached is logged and looked at again an interval later.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/installation.h"
#include "server/log/metrics.h"
#include "server/log/request_log.h"

namespace velmora {

class BackupTimer {
 public:
  BackupTimer(Installation installation, RequestLog& log, Metrics* metrics,
              std::chrono::milliseconds interval = std::chrono::minutes(1));
  ~BackupTimer();
  BackupTimer(const BackupTimer&) = delete;
  BackupTimer& operator=(const BackupTimer&) = delete;

 private:
  void Loop();

  Installation installation_;
  RequestLog& log_;
  Metrics* metrics_;
  std::chrono::milliseconds interval_;
  std::string holder_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace velmora
