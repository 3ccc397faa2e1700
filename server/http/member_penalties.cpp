/*
 * Keeps a sliding window of stop times for each member. Expired times are trimmed whenever a
 * member is looked up, so a penalty ends without a timer.
 */
#include "server/http/member_penalties.h"

namespace velmora {

std::deque<MemberPenalties::Clock::time_point>* MemberPenalties::Recent(const std::string& member,
                                                                        Clock::time_point now) {
  auto found = recent_.find(member);
  if (found == recent_.end()) return nullptr;
  std::deque<Clock::time_point>& stops = found->second;
  while (!stops.empty() && now - stops.front() >= window_) stops.pop_front();
  if (stops.empty()) {
    recent_.erase(found);
    return nullptr;
  }
  return &stops;
}

bool MemberPenalties::RecordStop(const std::string& member, Clock::time_point now) {
  if (stops_ <= 0) return false;
  // Asked before the new stop is added: with a limit of 3, the third stop finds 2 and returns
  // true, a fourth within the window finds 3 and returns false, so the start is reported once.
  const bool before = Penalized(member, now);
  std::deque<Clock::time_point>& recent = recent_[member];
  recent.push_back(now);
  // Only the last `stops` can matter for the count.
  while (recent.size() > static_cast<size_t>(stops_)) recent.pop_front();
  return !before && recent.size() == static_cast<size_t>(stops_);
}

bool MemberPenalties::Penalized(const std::string& member, Clock::time_point now) {
  if (stops_ <= 0) return false;
  const std::deque<Clock::time_point>* recent = Recent(member, now);
  return recent != nullptr && recent->size() >= static_cast<size_t>(stops_);
}

}  // namespace velmora
