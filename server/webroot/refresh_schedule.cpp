#include "server/webroot/refresh_schedule.h"

#include <exception>
#include <utility>

namespace velmora {

RefreshSchedule::RefreshSchedule(std::filesystem::path mark_file) : mark_file_(std::move(mark_file)) {}

std::filesystem::file_time_type RefreshSchedule::MarkTime() const {
  std::error_code ec;
  std::filesystem::file_time_type mark = std::filesystem::last_write_time(mark_file_, ec);
  // No mark yet: the earliest time, so that any mark written later is newer.
  return ec ? std::filesystem::file_time_type::min() : mark;
}

RefreshSchedule::Stamp RefreshSchedule::Begin() const { return {std::chrono::steady_clock::now(), MarkTime()}; }

void RefreshSchedule::Done(const Stamp& stamp) {
  std::lock_guard<std::mutex> lock(mutex_);
  read_at_ = stamp.started;
  mark_seen_ = stamp.mark;
}

std::string RefreshSchedule::RunIfDue(std::chrono::steady_clock::duration max_age,
                                      const std::function<void()>& read) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool old = read_at_ == std::chrono::steady_clock::time_point{} ||
                     std::chrono::steady_clock::now() - read_at_ >= max_age;
    if (!old) {
      // The mark's time is read without the lock, so that the event loops do not take turns for
      // the system call; a read that ended meanwhile is compared with as well.
      lock.unlock();
      std::error_code ec;
      auto mark = std::filesystem::last_write_time(mark_file_, ec);
      lock.lock();
      if (ec || mark <= mark_seen_) return {};
    }
  }
  std::unique_lock<std::mutex> reading(reading_, std::try_to_lock);
  if (!reading.owns_lock()) return {};
  try {
    read();
    return {};
  } catch (const std::exception& e) {
    std::lock_guard<std::mutex> lock(mutex_);
    read_at_ = std::chrono::steady_clock::now();
    return e.what();
  }
}

std::unique_lock<std::mutex> RefreshSchedule::Reading() { return std::unique_lock<std::mutex>(reading_); }

}  // namespace velmora
