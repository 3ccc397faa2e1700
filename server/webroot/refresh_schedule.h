// RefreshSchedule: when an in-memory copy of database rows (the bound domain names, the locked
// members) is read again: once it is older than a given age, or at once when this host's panel has
// left a change mark (platform/site_names_changed.h) newer than the one the copy saw. One caller
// reads at a time; the others meanwhile go on with the copy they have.
//
//   RefreshSchedule schedule(SiteNamesChangeMark(data_dir));
//   // in the read:   auto stamp = schedule.Begin(); ...read the rows...; schedule.Done(stamp);
//   std::string failed = schedule.RunIfDue(std::chrono::seconds(5), [&] { Read(); });
//
//   schedule.CheckMarkNext();   // a page of this host ran: it may have set the mark
//
// The mark is watched with inotify (the file, and its folder for the file made anew): a call asks
// the watch whether anything happened to the file (one non-blocking read, no path lookup) and looks
// at the mark's time only then. The kernel queues the event within the writer's own system call.
// The watch is asked at most once per mark_interval (a millisecond) among all callers, and on the
// first call after CheckMarkNext, which the front makes when a page has run, before its answer
// leaves: a change made by a page of this server is seen by the next request, one made by another
// process of this host within the interval. Where no watch can be made (no inotify, no folder
// yet), the mark's time is looked at with a stat instead, on the same schedule. The calls between
// take no lock and make no system call.
//
// Failure: RunIfDue returns what the read threw (the copy read before stays; the next try waits
// for the next period); it never throws.
// Thread-safety: every operation may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace velmora {

class RefreshSchedule {
 public:
  struct Stamp {
    std::chrono::steady_clock::time_point started;
    std::filesystem::file_time_type mark;
  };

  static constexpr std::chrono::milliseconds kMarkInterval{1};

  explicit RefreshSchedule(std::filesystem::path mark_file,
                           std::chrono::steady_clock::duration mark_interval = kMarkInterval);
  ~RefreshSchedule();
  RefreshSchedule(const RefreshSchedule&) = delete;
  RefreshSchedule& operator=(const RefreshSchedule&) = delete;

  // Taken when a read starts: a mark written while the rows are read makes the next call read again.
  Stamp Begin() const;
  // After a read that succeeded.
  void Done(const Stamp& stamp);
  // Runs read() when the copy is due and no other caller is reading it.
  std::string RunIfDue(std::chrono::steady_clock::duration max_age, const std::function<void()>& read);
  // Holds off RunIfDue's reads while a caller reads at once.
  std::unique_lock<std::mutex> Reading();
  // The next RunIfDue looks at the mark, whatever the interval says.
  void CheckMarkNext() { check_mark_next_.store(true, std::memory_order_release); }

  // Whether the mark is watched (false: a stat on every call).
  bool watched() const { return watch_ >= 0; }

 private:
  std::filesystem::file_time_type MarkTime() const;
  // Whether the mark is to be looked at now (the interval is over, or CheckMarkNext asked for it);
  // claims the look for the calling thread.
  bool MarkLookDue(int64_t now);
  // Whether the mark may have changed since the last look: the watch's events are taken.
  bool MarkMayHaveChanged();

  std::filesystem::path mark_file_;
  int watch_ = -1;  // the inotify descriptor (owned), non-blocking; -1 when none could be made
  const int64_t mark_interval_;  // steady_clock ticks
  // steady_clock ticks of the last successful read (0: never) and of the last look at the mark.
  std::atomic<int64_t> read_at_{0};
  std::atomic<int64_t> mark_looked_at_{0};
  std::atomic<bool> check_mark_next_{false};
  // An event was taken and the mark not yet found older than the copy: every call looks at it.
  std::atomic<bool> mark_unseen_{false};
  // The mark's time (file_time_type ticks) that the copy saw.
  std::atomic<int64_t> mark_seen_{std::filesystem::file_time_type::min().time_since_epoch().count()};
  std::mutex reading_;
};

}  // namespace velmora
