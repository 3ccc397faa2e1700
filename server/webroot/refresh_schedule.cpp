#include "server/webroot/refresh_schedule.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <utility>

namespace velmora {
namespace {

int64_t Ticks(std::chrono::steady_clock::time_point t) { return t.time_since_epoch().count(); }

// Never 0, which stands for "never".
int64_t NowTicks() {
  const int64_t now = Ticks(std::chrono::steady_clock::now());
  return now == 0 ? 1 : now;
}

// What happens to the mark file when it is written, touched, replaced or removed.
constexpr uint32_t kFileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// What happens in its folder when the file is made anew (only names come into being: the writes of
// the database files beside it make no event).
constexpr uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO;

}  // namespace

RefreshSchedule::RefreshSchedule(std::filesystem::path mark_file, std::chrono::steady_clock::duration mark_interval)
    : mark_file_(std::move(mark_file)), mark_interval_(mark_interval.count()) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0) return;
  if (::inotify_add_watch(watch, mark_file_.parent_path().c_str(), kFolderEvents) < 0) {
    ::close(watch);
    return;
  }
  // No file yet: the folder's event tells of it.
  ::inotify_add_watch(watch, mark_file_.c_str(), kFileEvents);
  watch_ = watch;
}

RefreshSchedule::~RefreshSchedule() {
  if (watch_ >= 0) ::close(watch_);
}

std::filesystem::file_time_type RefreshSchedule::MarkTime() const {
  std::error_code ec;
  std::filesystem::file_time_type mark = std::filesystem::last_write_time(mark_file_, ec);
  // No mark yet: the earliest time, so that any mark written later is newer.
  return ec ? std::filesystem::file_time_type::min() : mark;
}

RefreshSchedule::Stamp RefreshSchedule::Begin() const { return {std::chrono::steady_clock::now(), MarkTime()}; }

void RefreshSchedule::Done(const Stamp& stamp) {
  const int64_t started = Ticks(stamp.started);
  mark_seen_.store(stamp.mark.time_since_epoch().count(), std::memory_order_release);
  read_at_.store(started == 0 ? 1 : started, std::memory_order_release);
  // The reading looked at the mark when it began.
  int64_t looked = mark_looked_at_.load(std::memory_order_relaxed);
  while (looked < started && !mark_looked_at_.compare_exchange_weak(looked, started, std::memory_order_relaxed)) {
  }
}

bool RefreshSchedule::MarkLookDue(int64_t now) {
  if (check_mark_next_.load(std::memory_order_acquire) && check_mark_next_.exchange(false, std::memory_order_acq_rel)) {
    mark_looked_at_.store(now, std::memory_order_relaxed);
    return true;
  }
  int64_t looked = mark_looked_at_.load(std::memory_order_relaxed);
  if (now - looked < mark_interval_) return false;
  // One of the callers that find the interval over looks.
  return mark_looked_at_.compare_exchange_strong(looked, now, std::memory_order_relaxed);
}

bool RefreshSchedule::MarkMayHaveChanged() {
  if (!watched()) return true;
  alignas(inotify_event) char events[4096];
  bool any = false;
  for (;;) {
    const ssize_t got = ::read(watch_, events, sizeof events);
    if (got <= 0) break;
    any = true;
  }
  if (any) {
    // The file may be a new one (made, renamed over the old): watch the one the name now leads to.
    ::inotify_add_watch(watch_, mark_file_.c_str(), kFileEvents);
    mark_unseen_.store(true, std::memory_order_release);
  }
  return mark_unseen_.load(std::memory_order_acquire);
}

std::string RefreshSchedule::RunIfDue(std::chrono::steady_clock::duration max_age,
                                      const std::function<void()>& read) {
  const int64_t now = NowTicks();
  const int64_t read_at = read_at_.load(std::memory_order_acquire);
  const bool old = read_at == 0 || now - read_at >= max_age.count();
  if (!old) {
    // A mark found newer by an earlier look stays to be read (its reader may have been busy).
    if (!mark_unseen_.load(std::memory_order_acquire) && !MarkLookDue(now)) return {};
    if (!MarkMayHaveChanged()) return {};
    std::error_code ec;
    auto mark = std::filesystem::last_write_time(mark_file_, ec);
    if (ec || mark.time_since_epoch().count() <= mark_seen_.load(std::memory_order_acquire)) {
      // Seen already: the calls after this one ask the watch only (an event taken meanwhile sets
      // the flag again after this).
      mark_unseen_.store(false, std::memory_order_release);
      return {};
    }
  }
  std::unique_lock<std::mutex> reading(reading_, std::try_to_lock);
  if (!reading.owns_lock()) return {};
  try {
    read();
    return {};
  } catch (const std::exception& e) {
    read_at_.store(NowTicks(), std::memory_order_release);
    return e.what();
  }
}

std::unique_lock<std::mutex> RefreshSchedule::Reading() { return std::unique_lock<std::mutex>(reading_); }

}  // namespace velmora
