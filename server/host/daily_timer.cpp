/*
 * Calls the daily page once a minute on a background thread and turns its result into log lines
 * and a metrics outcome. Loop holds mutex_ while it reads stop_ and waits, and releases it for the
 * run, so the destructor can set stop_ during a run and then join.
 */
#include "server/host/daily_timer.h"

#include <chrono>
#include <ctime>
#include <exception>

#include "platform/error.h"
#include "server/installation/daily_page.h"

namespace velmora {

// The thread starts in the initializer list. That works because thread_ is declared last: mutex_,
// wake_ and stop_ exist before Loop touches them.
DailyTimer::DailyTimer(Installation installation, RequestLog& log, Metrics* metrics)
    : installation_(std::move(installation)), log_(log), metrics_(metrics), thread_([this] { Loop(); }) {}

DailyTimer::~DailyTimer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void DailyTimer::Loop() {
  std::unique_lock lock(mutex_);
  // The first look comes a minute after the start, when the server is serving.
  wake_.wait_for(lock, std::chrono::minutes(1), [this] { return stop_; });
  while (!stop_) {
    lock.unlock();
    try {
      std::string report =
          RunDailyPage(installation_, "RunIfDue", "", "", metrics_ != nullptr ? &metrics_->mails() : nullptr);
      if (!report.empty()) {
        log_.Info("daily run: " + report);
        if (metrics_ != nullptr) metrics_->SetOutcome("daily_run", std::time(nullptr), true);
      }
    } catch (const Error& e) {
      log_.Error("daily run failed: " + e.description());
      if (metrics_ != nullptr) metrics_->SetOutcome("daily_run", std::time(nullptr), false);
    } catch (const std::exception& e) {
      log_.Error(std::string("daily run failed: ") + e.what());
      if (metrics_ != nullptr) metrics_->SetOutcome("daily_run", std::time(nullptr), false);
    }
    lock.lock();
    wake_.wait_for(lock, std::chrono::minutes(1), [this] { return stop_; });
  }
}

}  // namespace velmora
