/*
 * Runs jobs on a fixed set of threads that share one queue under one mutex. Posting adds a job and
 * wakes one thread; stopping sets a flag, wakes them all and joins them.
 */
#include "server/http/page_workers.h"

#include <algorithm>
#include <utility>

namespace velmora {

PageWorkers::PageWorkers(int threads, size_t queue_bound) : queue_bound_(std::max<size_t>(1, queue_bound)) {
  threads = std::max(1, threads);
  threads_.reserve(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

PageWorkers::~PageWorkers() { Stop(); }

bool PageWorkers::TryPost(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || queue_.size() >= queue_bound_) return false;
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void PageWorkers::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void PageWorkers::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // An empty queue here means the pool is stopping; while jobs remain, the thread keeps taking
      // them.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without the lock, so other threads can post and take jobs meanwhile.
    job();
  }
}

}  // namespace velmora
