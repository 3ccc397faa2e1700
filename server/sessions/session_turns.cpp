/*
 * Keeps an entry in lines_ for each session with a running request and queues later requests
 * behind it. Enter creates the entry and Finish removes it once nothing runs or waits, so each
 * started request must be matched by one Finish. Start functions are handed back to the caller, so
 * none runs under the mutex.
 */
#include "server/sessions/session_turns.h"

#include <utility>

namespace velmora {

SessionTurns::Outcome SessionTurns::Enter(const std::string& id, std::function<void()> start, bool shared) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto [it, inserted] = lines_.try_emplace(id);
  Line& line = it->second;
  if (inserted) {
    line.running = 1;
    line.running_shared = shared;
    return kRunNow;
  }
  // A shared request joins only while nobody waits; otherwise a steady stream of them could hold
  // back a waiting exclusive request forever.
  if (shared && line.running_shared && line.waiting.empty()) {
    ++line.running;
    return kRunNow;
  }
  if (line.waiting.size() >= max_waiting_) return kLineFull;
  line.waiting.push_back({std::move(start), shared});
  return kWaiting;
}

std::function<void()> SessionTurns::Finish(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = lines_.find(id);
  if (it == lines_.end()) return {};
  Line& line = it->second;
  if (line.running > 0) --line.running;
  if (line.running > 0) return {};
  if (line.waiting.empty()) {
    lines_.erase(it);
    return {};
  }
  Waiting next = std::move(line.waiting.front());
  line.waiting.pop_front();
  line.running = 1;
  line.running_shared = next.shared;
  if (!next.shared) return std::move(next.start);
  // Every shared request at the head of the line starts together.
  std::vector<std::function<void()>> starts{std::move(next.start)};
  // With S1, S2 and X waiting, where only X is not shared, S1 and S2 start and running becomes 2;
  // X starts at the second Finish after that.
  while (!line.waiting.empty() && line.waiting.front().shared) {
    starts.push_back(std::move(line.waiting.front().start));
    line.waiting.pop_front();
    ++line.running;
  }
  if (starts.size() == 1) return std::move(starts.front());
  return [starts = std::move(starts)] {
    for (const std::function<void()>& start : starts) start();
  };
}

size_t SessionTurns::busy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_.size();
}

}  // namespace velmora
