// VisitCounts: the visits of members' mobile home pages, kept in memory by one host and added to the
// stored counters (`wap_setting.counter`) in batches, one statement per member.
//
//   VisitCounts counts(std::chrono::milliseconds(100));   // the flush interval
//   Variant shown = counts.Visit(connection, member_id);   // stored count + this host's unwritten visits
//   counts.Flush(connection);                             // every interval and at shutdown
//
// What a page shows: the stored counter plus the visits this host has not written yet, this visit
// among them, so a visitor always sees its own visit counted and, on one host, the number never goes
// back. The stored counter is the one this host last read: each flush reads it right after adding its
// visits, and a visit reads it when it is older than the interval (a member not visited for a while),
// so the count lags other hosts' writes by about an interval; a visit in between costs no statement.
// A flush moves visits from memory into the stored counter in one step as far as Visit can see (a
// visit whose read overlapped a flush of its member reads again), and other hosts only ever add to
// it. A member without a `wap_setting` row shows the empty value and nothing is counted (nor kept).
// A crash loses the visits not yet written: at most those since the last flush.
// Failure: Visit throws what the connection throws (the visit is then not counted). Flush puts the
// visits of a member whose statement failed back, to be written by the next flush, and rethrows the
// first failure after trying every member.
// Thread-safety: Visit and Flush may be called from several threads at once (one connection each).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/database/connection.h"
#include "platform/variant.h"

namespace velmora {

class VisitCounts {
 public:
  explicit VisitCounts(std::chrono::milliseconds interval) : interval_(interval) {}

  // Counts a visit of the member's mobile home and returns the number to show (see above).
  Variant Visit(Connection& connection, int32_t member_id);
  // Writes every member's unwritten visits ("counter=counter+n", one statement per member).
  void Flush(Connection& connection);
  // Visits counted and not yet written, of every member.
  int64_t Unwritten() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Member {
    int64_t unwritten = 0;
    int64_t stored = 0;       // the stored counter as last read, with the visits written up to then
    Clock::time_point read;   // when `stored` was read
    uint64_t flushes = 0;     // flushes of this member begun and ended so far
    bool flushing = false;    // a flush of this member's visits is being written
  };

  const std::chrono::milliseconds interval_;
  mutable std::mutex mutex_;
  std::condition_variable flushed_;
  std::unordered_map<int32_t, Member> members_;
};

}  // namespace velmora
