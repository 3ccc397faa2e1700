// SessionTurns: the requests of one session run one after another, as the pages expect (a page that
// reads a session value, adds 1 and writes it back must see the write of the request before it);
// requests of different sessions run side by side.
//
// A request of a session that is busy waits in the session's line without a page worker; when the
// running request finishes, Finish hands over the next one, which the caller then gives to the
// workers. So a session that sends many requests at once holds one worker at a time, never more.
//
//   SessionTurns turns(256);
//   switch (turns.Enter(id, start_later)) {
//     case SessionTurns::kRunNow: start();   // then, when done: if (auto next = turns.Finish(id)) next();
//     case SessionTurns::kWaiting: ...       // start_later runs from the Finish of the request before
//     case SessionTurns::kLineFull: ...      // refuse (503)
//   }
//
// Within one process only: hosts that share a database do not wait for each other (see
// request_dispatcher.h: the request that finishes last writes the session).
// Thread-safety: Enter and Finish may be called from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace velmora {

class SessionTurns {
 public:
  enum Outcome { kRunNow, kWaiting, kLineFull };

  explicit SessionTurns(size_t max_waiting_per_session) : max_waiting_(max_waiting_per_session) {}

  // kRunNow: the session was free and is now the caller's until Finish. kWaiting: `start` was put
  // in the line and is returned by a later Finish. kLineFull: max_waiting requests wait already.
  Outcome Enter(const std::string& id, std::function<void()> start);
  // The turn of the running request of `id` ends: returns the next waiting request's start, whose
  // turn it now is (the caller runs it), or an empty function when none waits (the session is free).
  std::function<void()> Finish(const std::string& id);

  // Sessions with a running request (for tests and statistics).
  size_t busy() const;

 private:
  const size_t max_waiting_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::deque<std::function<void()>>> lines_;  // busy sessions
};

}  // namespace velmora
