// SessionStore: where a running server keeps its visitors' sessions between requests.
//
// An id is 256 random bits from the operating system (libsodium randombytes), written as 64 hex
// digits; it travels in the session cookie and is never shown to pages, which see the session's own
// number as SessionID. A session ends after the idle timeout without a request, or when a page
// abandons it.
//
//   std::shared_ptr<Session> s = store.Find(cookie_id);   // nullptr: unknown, expired or abandoned
//   if (!s) s = store.Create();                           // not kept until Add
//   ... run the page ...
//   if (s->abandoned()) store.End(s->id()); else store.Keep(s);   // Add(s) for a new one
//
// Two stores implement it: DatabaseSessionStore (database_session_store.h) keeps sessions in the
// installation's database, so they outlive the process and every host on the database shares them;
// MemorySessionStore (memory_session_store.h) keeps them in this process, for a web root that has no
// database. A store does not order the requests of one session: SessionTurns does.
//
// Failure: Create throws std::runtime_error if libsodium cannot start; the database store's
// operations throw velmora::Error kDatabase when the database fails.
// Thread-safety: every operation may be called from several threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/state_store.h"

namespace velmora {

class SessionStore {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~SessionStore() = default;

  // The live session with this id, with its values, request token and login name as the last
  // request left them. nullptr when there is none; a session found expired is ended (see End) on
  // the way.
  virtual std::shared_ptr<Session> Find(std::string_view id) = 0;
  // A new session with a fresh id. It is not in the store until Add.
  std::shared_ptr<Session> Create() const;
  // Puts a new session into the store.
  virtual void Add(const std::shared_ptr<Session>& session) = 0;
  // Stores what a request left in a session that the store holds, and restarts its idle time. A
  // session that ended meanwhile (another request abandoned it) stays ended.
  virtual void Keep(const std::shared_ptr<Session>& session) = 0;
  // Ends a session: it is removed, and the login registry row of the name it logged in with goes too
  // unless another live session logged in with that name.
  virtual void End(std::string_view id) = 0;
  // Removes a session without ending its login (it lives on under a new id).
  virtual void Forget(std::string_view id) = 0;
  // Ends the sessions idle for longer than the timeout. Find, Add and Keep also sweep, at most once
  // a minute.
  virtual void Sweep() = 0;
  // Sessions held (expired ones not yet swept included).
  virtual size_t size() const = 0;
  // Why the store cannot be reached now ("" when it answers), for the readiness check: the database
  // store opens a fresh connection of its own (not a pooled one, which could outlive the database)
  // and asks the session table a cheap question.
  virtual std::string Unreachable() const { return {}; }

  // For tests: moves the store's clock forward.
  virtual void AdvanceClockForTesting(Clock::duration by) = 0;

 private:
  mutable SessionNumbers numbers_;
};

// True when text looks like an id a store makes (64 lower-case hex digits).
bool IsSessionId(std::string_view text);

}  // namespace velmora
