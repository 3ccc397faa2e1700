// SessionStore: the visitors' sessions of a running server, kept in memory by session id.
//
// An id is 256 random bits from the operating system (libsodium randombytes), written as 64 hex
// digits; it travels in the session cookie and is never shown to pages, which see the session's own
// number as SessionID. A session ends after idle_timeout without a request, or
// when a page abandons it.
//
//   SessionStore store(std::chrono::minutes(20));
//   std::shared_ptr<Session> s = store.Find(cookie_id);   // nullptr: unknown, expired or abandoned
//   if (!s) s = store.Create();                           // not kept until Keep(s)
//   ... run the page ...
//   if (!s->abandoned() && !s->Contents().empty()) store.Keep(s); else store.Drop(s->id());
//
// Failure: Create throws std::runtime_error if libsodium cannot start.
// Thread-safety: every operation takes the store's lock; the sessions themselves lock on their own.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/host/state_store.h"

namespace velmora {

class SessionStore {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SessionStore(Clock::duration idle_timeout);

  // The live session with this id, its idle time restarted; nullptr when there is none.
  std::shared_ptr<Session> Find(std::string_view id);
  // A new session with a fresh id. It is not in the store until Keep.
  std::shared_ptr<Session> Create() const;
  // Puts a session into the store (or restarts its idle time).
  void Keep(const std::shared_ptr<Session>& session);
  void Drop(std::string_view id);
  // Drops the sessions idle for longer than the timeout. Find and Keep also sweep now and then.
  void Sweep();
  size_t size() const;

  // For tests: moves the store's clock forward.
  void AdvanceClockForTesting(Clock::duration by);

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
  mutable SessionNumbers numbers_;
};

// True when text looks like an id this store makes (64 lower-case hex digits).
bool IsSessionId(std::string_view text);

}  // namespace velmora
