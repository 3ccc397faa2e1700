// RefreshSchedule: when an in-memory copy of database rows (the bound domain names, the locked
// members) is read again: once it is older than a given age, or at once when this host's panel has
// left a change mark (platform/site_names_changed.h) newer than the one the copy saw. One caller
// reads at a time; the others meanwhile go on with the copy they have.
//
//   RefreshSchedule schedule(SiteNamesChangeMark(data_dir));
//   // in the read:   auto stamp = schedule.Begin(); ...read the rows...; schedule.Done(stamp);
//   std::string failed = schedule.RunIfDue(std::chrono::seconds(5), [&] { Read(); });
//
// Failure: RunIfDue returns what the read threw (the copy read before stays; the next try waits
// for the next period); it never throws.
// Thread-safety: every operation may be called from any thread.
#pragma once

#include <chrono>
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

  explicit RefreshSchedule(std::filesystem::path mark_file);

  // Taken when a read starts: a mark written while the rows are read makes the next call read again.
  Stamp Begin() const;
  // After a read that succeeded.
  void Done(const Stamp& stamp);
  // Runs read() when the copy is due and no other caller is reading it.
  std::string RunIfDue(std::chrono::steady_clock::duration max_age, const std::function<void()>& read);
  // Holds off RunIfDue's reads while a caller reads at once.
  std::unique_lock<std::mutex> Reading();

 private:
  std::filesystem::file_time_type MarkTime() const;

  std::filesystem::path mark_file_;
  mutable std::mutex mutex_;
  std::chrono::steady_clock::time_point read_at_{};
  std::filesystem::file_time_type mark_seen_ = std::filesystem::file_time_type::min();
  std::mutex reading_;
};

}  // namespace velmora
