/*
 * Runs the check for a due scheduled backup on one background thread that lives as long as the
 * object. The constructor fills holder_ before it starts the thread, because Loop reads it without
 * the lock. The destructor sets stop_, wakes the thread and joins it.
 */
#include "server/host/backup_timer.h"

#include <unistd.h>

#include <ctime>
#include <exception>

#include "platform/error.h"
#include "platform/random_text.h"
#include "server/host/scheduled_backup.h"

namespace velmora {

BackupTimer::BackupTimer(Installation installation, RequestLog& log, Metrics* metrics,
                         std::chrono::milliseconds interval)
    : installation_(std::move(installation)), log_(log), metrics_(metrics), interval_(interval) {
  char host[256] = {};
  // The last byte stays zero even if a long name is cut. On failure the host part is empty, which
  // leaves the process id and the random part to tell holders apart.
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  holder_ = std::string(host) + ":" + std::to_string(getpid()) + ":" + RandomHex(4);
  thread_ = std::thread([this] { Loop(); });
}

BackupTimer::~BackupTimer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void BackupTimer::Loop() {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, interval_, [this] { return stop_; });
  while (!stop_) {
    lock.unlock();
    try {
      ScheduledBackup done = RunScheduledBackupIfDue(installation_, holder_);
      if (done.ran) {
        if (done.succeeded) log_.Info(done.text);
        else log_.Error(done.text);
        if (metrics_ != nullptr) metrics_->SetOutcome("backup", std::time(nullptr), done.succeeded);
      }
    } catch (const Error& e) {
      log_.Error("nightly backup: " + e.description());
    } catch (const std::exception& e) {
      log_.Error(std::string("nightly backup: ") + e.what());
    }
    lock.lock();
    wake_.wait_for(lock, interval_, [this] { return stop_; });
  }
}

}  // namespace velmora
