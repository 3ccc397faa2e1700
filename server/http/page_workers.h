// PageWorkers: the bounded pool of threads that run pages. The event loops hand over a request only
// once it has fully arrived; a full queue refuses new work at once (the caller answers 503), so that
// waiting time cannot grow without end.
//
//   PageWorkers workers(16, 256);                 // 16 threads, at most 256 jobs waiting
//   if (!workers.TryPost([=] { RunPage(...); })) -> answer 503 with Retry-After
//   workers.Stop();                               // runs the queued jobs, then joins
//
// Thread-safety: TryPost and Stop may be called from any thread; jobs run on the pool's threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

class PageWorkers {
 public:
  PageWorkers(int threads, size_t queue_bound);
  ~PageWorkers();
  PageWorkers(const PageWorkers&) = delete;
  PageWorkers& operator=(const PageWorkers&) = delete;

  // Queues the job; false when queue_bound jobs already wait or the pool has stopped.
  bool TryPost(std::function<void()> job);
  // Lets the queued and running jobs finish, then joins the threads. Idempotent.
  void Stop();

 private:
  void Work();

  const size_t queue_bound_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace velmora
