#include "server/sessions/session_turns.h"

#include <utility>

namespace velmora {

SessionTurns::Outcome SessionTurns::Enter(const std::string& id, std::function<void()> start) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto [it, inserted] = lines_.try_emplace(id);
  if (inserted) return kRunNow;
  if (it->second.size() >= max_waiting_) return kLineFull;
  it->second.push_back(std::move(start));
  return kWaiting;
}

std::function<void()> SessionTurns::Finish(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = lines_.find(id);
  if (it == lines_.end()) return {};
  if (it->second.empty()) {
    lines_.erase(it);
    return {};
  }
  std::function<void()> next = std::move(it->second.front());
  it->second.pop_front();
  return next;
}

size_t SessionTurns::busy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_.size();
}

}  // namespace velmora
