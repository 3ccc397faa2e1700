/*
 * Registers connections under increasing ids and holds them weakly, so being listed does not keep
 * one alive. Both the visits and the removal callback run on copies taken under the mutex, after
 * it is released.
 */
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
  std::function<void()> callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (connections_.erase(id) == 0) return;
    --open_;
    callback = on_removed_;
  }
  // The mutex is not recursive, so a callback that calls back into the tracker would deadlock if
  // this ran under the lock.
  if (callback) callback();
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

void ConnectionTracker::OnRemoved(std::function<void()> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_removed_ = std::move(callback);
}

}  // namespace velmora
