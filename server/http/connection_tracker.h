// ConnectionTracker: what the server knows of its open connections as a whole: how many are open
// (for the connection cap), how many requests are in flight (for draining), whether the server is
// draining, and a way to reach each connection when it stops.
//
//   ConnectionTracker tracker;
//   uint64_t id = tracker.Add(connection);     // when accepted
//   tracker.Remove(id);                        // when the connection is gone
//   tracker.ForEach([](const std::shared_ptr<HttpConnection>& c) { c->Drain(); });
//
// Thread-safety: every operation may be called from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace velmora {

class HttpConnection;

class ConnectionTracker {
 public:
  uint64_t Add(const std::shared_ptr<HttpConnection>& connection);
  void Remove(uint64_t id);
  void ForEach(const std::function<void(const std::shared_ptr<HttpConnection>&)>& visit);
  size_t open() const { return open_.load(); }

  // Called after each Remove (on the removing thread), so a paused listener can accept again; one
  // callback per owner (each listener), a null callback takes the owner's away.
  void OnRemoved(const void* owner, std::function<void()> callback);

  void BeginRequest() { ++in_flight_; }
  void EndRequest() { --in_flight_; }
  int in_flight() const { return in_flight_.load(); }

  void StartDraining() { draining_ = true; }
  bool draining() const { return draining_.load(); }

 private:
  std::mutex mutex_;
  std::unordered_map<uint64_t, std::weak_ptr<HttpConnection>> connections_;
  uint64_t next_id_ = 1;
  std::unordered_map<const void*, std::function<void()>> on_removed_;
  std::atomic<size_t> open_{0};
  std::atomic<int> in_flight_{0};
  std::atomic<bool> draining_{false};
};

}  // namespace velmora
