// LoopWatchdog: pings the service manager's watchdog only while every event loop works. Each round
// (a third of the watchdog interval) it posts a small task to every loop; the task notes that its
// loop answered. A ping goes out when every loop has answered a task within the interval, so one
// loop stuck in a handler stops the pings and the service manager restarts the server.
//
//   LoopWatchdog watchdog(loops, notifier);   // notifier.watchdog_interval() > 0
//   watchdog.Start();  ...  watchdog.Stop();  // before the loops stop
//
// Thread-safety: Start and Stop from the controlling thread; the round runs on a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/http/event_loops.h"
#include "server/log/service_notify.h"

namespace velmora {

class LoopWatchdog {
 public:
  LoopWatchdog(EventLoops& loops, const ServiceNotifier& notifier);
  ~LoopWatchdog();
  LoopWatchdog(const LoopWatchdog&) = delete;
  LoopWatchdog& operator=(const LoopWatchdog&) = delete;

  void Start();
  void Stop();  // idempotent

 private:
  using Clock = std::chrono::steady_clock;
  void Run();

  EventLoops& loops_;
  const ServiceNotifier& notifier_;
  const std::chrono::microseconds interval_;
  // The last time each loop ran a posted task, in steady-clock ticks; shared with the tasks, which
  // may still sit in a loop's queue after the watchdog is gone.
  std::shared_ptr<std::vector<std::atomic<Clock::rep>>> answered_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace velmora
