// MemorySessionStore: the sessions of a web root that has no database, kept in this process's
// memory by session id. They end with the process, and another host cannot continue them.
//
//   MemorySessionStore store(std::chrono::minutes(20));
//   auto s = store.Find(cookie_id);   // see SessionStore
//
// There is no login registry without a database, so End only removes the session.
// Thread-safety: every operation takes the store's lock; the sessions themselves lock on their own.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "server/sessions/session_store.h"

namespace velmora {

class MemorySessionStore : public SessionStore {
 public:
  explicit MemorySessionStore(Clock::duration idle_timeout);

  std::shared_ptr<Session> Find(std::string_view id) override;
  void Add(const std::shared_ptr<Session>& session) override;
  void Keep(const std::shared_ptr<Session>& session) override;
  void End(std::string_view id) override;
  void Forget(std::string_view id) override;
  void Sweep() override;
  size_t size() const override;
  void AdvanceClockForTesting(Clock::duration by) override;

 private:
  struct Entry {
    std::shared_ptr<Session> session;
    Clock::time_point last_used;
  };
  Clock::time_point Now() const;  // REQUIRES: mutex_ held
  void SweepLocked();             // REQUIRES: mutex_ held

  Clock::duration idle_timeout_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> sessions_;
  Clock::time_point last_sweep_;
  Clock::duration clock_offset_{};
};

}  // namespace velmora
