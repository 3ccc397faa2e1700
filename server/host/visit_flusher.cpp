/*
 * A background thread waits on a condition variable and, at each deadline, writes the counted
 * visits to the database. Stop ends that thread, then flushes once more on the caller's thread, so
 * counting must be over by then.
 */
#include "server/host/visit_flusher.h"

#include <exception>
#include <string>

#include "platform/error.h"

namespace velmora {

// thread_ is initialised last, because Loop uses mutex_, wake_ and stop_ from its first step.
VisitFlusher::VisitFlusher(const Installation& installation, std::shared_ptr<VisitCounts> counts,
                           std::chrono::milliseconds interval, RequestLog& log)
    : config_(installation.data_dir, installation.db_user, installation.db_password,
              std::make_shared<ConnectionPool>()),
      site_(installation.web_root),
      counts_(std::move(counts)),
      interval_(interval),
      log_(log),
      thread_([this] { Loop(); }) {}

VisitFlusher::~VisitFlusher() { Stop(); }

void VisitFlusher::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    stop_ = true;
  }
  wake_.notify_all();
  // The join comes before the last flush, so two threads never touch failing_ at once.
  thread_.join();
  FlushOnce();  // what the last pages counted
}

void VisitFlusher::Loop() {
  std::unique_lock lock(mutex_);
  auto next = std::chrono::steady_clock::now() + interval_;
  while (!wake_.wait_until(lock, next, [this] { return stop_; })) {
    // With an interval of 100 ms, a flush begun at 100 and ending at 350 finds next at 200 and
    // moves it to 350: one late flush, not two.
    next += interval_;
    lock.unlock();
    FlushOnce();
    lock.lock();
    // A flush that took longer than the interval is followed by the next one at once.
    if (next < std::chrono::steady_clock::now()) next = std::chrono::steady_clock::now();
  }
}

void VisitFlusher::FlushOnce() {
  if (counts_->Unwritten() == 0) return;
  std::string failure;
  try {
    Connection db(config_);
    db.Open(site_.ConnectionString());
    counts_->Flush(db);
  } catch (const Error& e) {
    failure = e.description();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty() && !failing_) log_.Error("visit counts could not be written (kept for the next try): " + failure);
  if (failure.empty() && failing_) log_.Info("visit counts are written again");
  failing_ = !failure.empty();
}

}  // namespace velmora
