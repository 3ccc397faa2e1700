/*
 * Reports the process as alive only while every event loop still runs its posted work. A thread
 * posts a time stamp task to each loop once a round, then notifies if no stamp is older than the
 * interval, so one stuck loop is enough to silence it.
 */
#include "server/http/loop_watchdog.h"

#include <boost/asio/post.hpp>

#include <algorithm>

namespace velmora {

LoopWatchdog::LoopWatchdog(EventLoops& loops, const ServiceNotifier& notifier)
    : loops_(loops),
      notifier_(notifier),
      interval_(notifier.watchdog_interval()),
      answered_(std::make_shared<std::vector<std::atomic<Clock::rep>>>(loops.size())) {
  const Clock::rep now = Clock::now().time_since_epoch().count();
  for (auto& stamp : *answered_) stamp.store(now);
}

LoopWatchdog::~LoopWatchdog() { Stop(); }

void LoopWatchdog::Start() {
  if (interval_.count() <= 0 || thread_.joinable()) return;
  thread_ = std::thread([this] { Run(); });
}

void LoopWatchdog::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LoopWatchdog::Run() {
  // An interval of 30 s gives rounds of 10 s; the floor keeps a tiny interval from making the wait
  // zero.
  const auto round = std::max<std::chrono::microseconds>(interval_ / 3, std::chrono::milliseconds(1));
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    for (size_t i = 0; i < loops_.size(); ++i) {
      // The task shares ownership of the stamps, so one that runs after the watchdog is gone still
      // writes to live memory.
      boost::asio::post(loops_.At(i), [answered = answered_, i] {
        (*answered)[i].store(Clock::now().time_since_epoch().count());
      });
    }
    wake_.wait_for(lock, round, [this] { return stopping_; });
    if (stopping_) break;
    const Clock::time_point now = Clock::now();
    const bool all_answered = std::all_of(answered_->begin(), answered_->end(), [&](const auto& stamp) {
      return now - Clock::time_point(Clock::duration(stamp.load())) <= interval_;
    });
    if (all_answered) notifier_.Notify("WATCHDOG=1");
  }
}

}  // namespace velmora
