// MemberPenalties: which members are slowed down because their pages keep running into the page
// time limit. Every such page held a page worker for the whole limit; a member whose pages do that
// `stops` times within `window` is penalized until fewer than `stops` of them lie within the last
// `window` (a page that keeps looping therefore keeps its member penalized). PageWorkers gives a
// penalized member's pages one worker and a short queue.
//
//   MemberPenalties penalties(3, std::chrono::seconds(60));
//   if (penalties.RecordStop("anna", now)) -> log that anna's pages are slowed down
//   penalties.Penalized("anna", now);     // true while 3 stops lie within the last minute
//
// Memory: only members with a stop in the last window are kept.
// Thread-safety: none; PageWorkers calls it under its lock.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <string>

namespace velmora {

class MemberPenalties {
 public:
  using Clock = std::chrono::steady_clock;

  // stops 0: nobody is ever penalized.
  MemberPenalties(int stops, Clock::duration window) : stops_(stops), window_(window) {}

  // Records one of the member's pages stopped at the time limit at `now`; true when it is the stop
  // that begins the member's penalty.
  bool RecordStop(const std::string& member, Clock::time_point now);
  bool Penalized(const std::string& member, Clock::time_point now);

  int stops() const { return stops_; }
  Clock::duration window() const { return window_; }

 private:
  // The member's stops within the window before `now` (older ones are dropped, and so is a member
  // with none left); nullptr when there are none.
  std::deque<Clock::time_point>* Recent(const std::string& member, Clock::time_point now);

  const int stops_;
  const Clock::duration window_;
  std::map<std::string, std::deque<Clock::time_point>> recent_;
};

}  // namespace velmora
