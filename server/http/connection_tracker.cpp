#include "server/http/connection_tracker.h"

#include <utility>
#include <vector>

namespace velmora {

uint64_t ConnectionTracker::Add(const std::shared_ptr<HttpConnection>& connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  uint64_t id = next_id_++;
  connections_.emplace(id, connection);
  ++open_;
  return id;
}

void ConnectionTracker::Remove(uint64_t id) {
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (connections_.erase(id) == 0) return;
    --open_;
    for (const auto& [owner, callback] : on_removed_) callbacks.push_back(callback);
  }
  for (const auto& callback : callbacks) callback();
}

void ConnectionTracker::ForEach(const std::function<void(const std::shared_ptr<HttpConnection>&)>& visit) {
  std::vector<std::shared_ptr<HttpConnection>> alive;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    alive.reserve(connections_.size());
    for (auto& [id, weak] : connections_) {
      if (auto connection = weak.lock()) alive.push_back(std::move(connection));
    }
  }
  for (const auto& connection : alive) visit(connection);
}

void ConnectionTracker::OnRemoved(const void* owner, std::function<void()> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (callback) {
    on_removed_[owner] = std::move(callback);
  } else {
    on_removed_.erase(owner);
  }
}

}  // namespace velmora
