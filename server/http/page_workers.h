// PageWorkers: the bounded pool of threads that run pages. The event loops hand over a request only
// once it has fully arrived; a full queue refuses new work at once (the caller answers 503), so that
// waiting time cannot grow without end.
//
// The pool is shared fairly between the installation's own pages (control panel, mobile site,
// login) and the pages of members' folders: members' pages together hold at most `shares.members`
// threads and one member's pages at most `shares.per_member`, so the installation always keeps
// threads of its own and one member's slow pages cannot take another member's share. A member's
// page that finds its member's share (or the members' share) taken waits in that member's own
// queue of `shares.member_queue`. A free thread takes the installation's page that has waited
// longest; else, among the members whose share has room, a page of the one with the fewest pages
// running (of those, the page that has waited longest), so a member who just arrived goes before
// one whose pages already run. A member whose pages hold their thread for the whole page time limit
// `shares.penalty_stops` times within `shares.penalty_window` (pages that loop) is slowed down while
// that lasts: one thread and a queue of a quarter (MemberPenalties); the log says when it begins.
//
//   PageWorkers workers(16, 256, shares, log);    // 16 threads, at most 256 installation pages waiting
//   switch (workers.TryPost("anna", [=] { RunPage(...); })) {   // "" for the installation's pages
//     case PageWorkers::kQueued: ...
//     default: -> answer 503 with Retry-After
//   }
//   workers.Stop();                               // runs the queued jobs, then joins
//
// Thread-safety: TryPost and Stop may be called from any thread; jobs run on the pool's threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/http/member_penalties.h"
#include "server/log/request_log.h"

namespace velmora {

// How the threads are shared between the installation's pages and members' pages; the numbers as
// they apply (see ForThreads for the defaults).
struct PageWorkerShares {
  int members = 1;           // threads all members' pages together may hold
  int per_member = 1;        // threads one member's pages may hold
  size_t member_queue = 32;  // one member's pages that may wait beyond its share
  int penalty_stops = 3;     // pages stopped at the time limit that slow their member down; 0: never
  std::chrono::seconds penalty_window{60};
  // A member's page that holds its thread this long ran into the page time limit.
  std::chrono::milliseconds time_limit{10000};

  // The shares for `threads` threads from the configured numbers (0: the default): members together
  // half of the threads and one member a quarter, each at least 1; members together never all the
  // threads when there are two or more, and one member never more than members together.
  static PageWorkerShares ForThreads(int threads, int members, int per_member);
};

class PageWorkers {
 public:
  enum Admission {
    kQueued,
    kQueueFull,        // the installation's queue (or all members' queues together) holds queue_bound
    kMemberQueueFull,  // this member's queue is full
    kStopped,
  };

  PageWorkers(int threads, size_t queue_bound, PageWorkerShares shares, RequestLog& log);
  ~PageWorkers();
  PageWorkers(const PageWorkers&) = delete;
  PageWorkers& operator=(const PageWorkers&) = delete;

  // Queues the job of a page of `member` (lower case; "" for the installation's own pages).
  Admission TryPost(std::string_view member, std::function<void()> job);
  // Lets the queued and running jobs finish (shares no longer apply), then joins the threads.
  // Idempotent.
  void Stop();

  // The queue length a member's pages have now (shorter while it is penalized).
  size_t QueueOf(const std::string& member);

  // Pages running and waiting now, the installation's own and members' apart (for the metrics).
  struct Load {
    int threads = 0;
    int members_share = 0;  // threads members' pages together may hold
    int installation_busy = 0;
    size_t installation_waiting = 0;
    int members_busy = 0;
    size_t members_waiting = 0;
    bool stopped = false;
  };
  Load CurrentLoad();

 private:
  struct Job {
    uint64_t number = 0;  // the order of arrival
    std::function<void()> run;
  };
  struct Member {
    std::deque<Job> waiting;
    int running = 0;
  };
  // A thread waiting for a page. A queued page wakes exactly one of them, the one that waited last
  // (its caches are warm), so that idle threads cost nothing however many there are. The pool owns
  // one per thread for its whole life, so a wake may be signalled after the mutex is let go (the
  // woken thread then does not wake only to wait for the mutex the waker still holds).
  struct Idle {
    std::condition_variable wake;
    bool woken = false;
  };

  void Work(Idle& self);
  // The idle thread that waited last, marked woken and no longer idle; nullptr when none waits.
  // Signal it once the mutex is let go. REQUIRES: mutex_ held.
  Idle* WakeOneLocked();
  // Takes the next page that may start now (see the file comment), counts it as running and names
  // its member ("" for the installation's); false when none may start. REQUIRES: mutex_ held.
  bool TakeLocked(Job& job, std::string& member);
  int ShareLocked(const std::string& member, MemberPenalties::Clock::time_point now);
  size_t QueueLocked(const std::string& member, MemberPenalties::Clock::time_point now);
  // A member's page ended after holding its thread for `held`.
  void Finished(const std::string& member, std::chrono::steady_clock::duration held);

  const size_t queue_bound_;
  const PageWorkerShares shares_;
  RequestLog& log_;
  std::mutex mutex_;
  std::vector<Idle*> idle_;  // the threads waiting, the last to wait at the back
  std::deque<Job> installation_;
  std::map<std::string, Member> members_;  // members with pages waiting or running
  int members_running_ = 0;
  int installation_running_ = 0;
  size_t members_waiting_ = 0;
  uint64_t next_number_ = 0;
  MemberPenalties penalties_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Idle>> idles_;  // one per thread, the same index
  std::vector<std::thread> threads_;
};

}  // namespace velmora
