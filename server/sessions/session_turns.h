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
// A request that only reads the session (the caller knows it, see reading_pages.h) may enter as
// shared: it runs beside the session's other shared requests, never beside one that is not; a
// request that is not shared waits until every running one has finished, and the shared requests
// that come after it wait for it in turn (the line keeps its order).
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
#include <vector>

namespace velmora {

class SessionTurns {
 public:
  enum Outcome { kRunNow, kWaiting, kLineFull };

  explicit SessionTurns(size_t max_waiting_per_session) : max_waiting_(max_waiting_per_session) {}

  // kRunNow: the session was free and is now the caller's until Finish. kWaiting: `start` was put
  // in the line and is returned by a later Finish. kLineFull: max_waiting requests wait already.
  Outcome Enter(const std::string& id, std::function<void()> start, bool shared = false);
  // The turn of a running request of `id` ends: returns what starts the next waiting requests whose
  // turn it now is (the caller runs it: one request, or the shared ones at the head of the line), or
  // an empty function when none may start yet (the session is free when none runs).
  std::function<void()> Finish(const std::string& id);

  // Sessions with a running request (for tests and statistics).
  size_t busy() const;

 private:
  const size_t max_waiting_;
  mutable std::mutex mutex_;
  struct Waiting {
    std::function<void()> start;
    bool shared = false;
  };
  struct Line {
    size_t running = 0;
    bool running_shared = false;
    std::deque<Waiting> waiting;
  };
  std::unordered_map<std::string, Line> lines_;  // busy sessions
};

}  // namespace velmora
