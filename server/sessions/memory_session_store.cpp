/*
 * Holds sessions in an in-process map under one mutex. Find returns the very object that Add
 * stored, so changes made by a page are already in the store and Keep only restarts the idle time.
 * Removal drops just the store's reference; a request still using the session keeps the object
 * alive. Expired or abandoned entries go when Find meets them or in a sweep.
 */
#include "server/sessions/memory_session_store.h"

namespace velmora {
namespace {

constexpr auto kSweepInterval = std::chrono::seconds(60);

}  // namespace

// The raw clock is read because clock_offset_, which Now() adds, is initialized only after
// last_sweep_.
MemorySessionStore::MemorySessionStore(Clock::duration idle_timeout)
    : idle_timeout_(idle_timeout), last_sweep_(Clock::now()) {}

MemorySessionStore::Clock::time_point MemorySessionStore::Now() const { return Clock::now() + clock_offset_; }

std::shared_ptr<Session> MemorySessionStore::Find(std::string_view id) {
  if (!IsSessionId(id)) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  Clock::time_point now = Now();
  if (now - last_sweep_ >= kSweepInterval) SweepLocked();
  auto it = sessions_.find(std::string(id));
  if (it == sessions_.end()) return nullptr;
  // The comparison is strict: with a 20 minute timeout, a session idle for exactly 20 minutes is
  // still returned.
  if (now - it->second.last_used > idle_timeout_ || it->second.session->abandoned()) {
    sessions_.erase(it);
    return nullptr;
  }
  it->second.last_used = now;
  return it->second.session;
}

void MemorySessionStore::Add(const std::shared_ptr<Session>& session) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_[session->id()] = Entry{session, Now()};
}

void MemorySessionStore::Keep(const std::shared_ptr<Session>& session) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sessions_.find(session->id());
  // A missing id is not inserted, so a session ended by another request is not brought back.
  if (it != sessions_.end()) it->second.last_used = Now();
}

void MemorySessionStore::End(std::string_view id) { Forget(id); }

void MemorySessionStore::Forget(std::string_view id) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_.erase(std::string(id));
}

void MemorySessionStore::Sweep() {
  std::lock_guard<std::mutex> lock(mutex_);
  SweepLocked();
}

void MemorySessionStore::SweepLocked() {
  Clock::time_point now = Now();
  last_sweep_ = now;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (now - it->second.last_used > idle_timeout_ || it->second.session->abandoned()) {
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
}

size_t MemorySessionStore::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_.size();
}

void MemorySessionStore::AdvanceClockForTesting(Clock::duration by) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_offset_ += by;
}

}  // namespace velmora
