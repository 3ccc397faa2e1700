/*
 * TryPost puts a job into the installation's queue or its member's own and wakes an idle thread,
 * if there is one. Work picks a job through TakeLocked, runs it with the mutex released and then
 * lowers the running counts. Queues, counts, the idle list and the penalties share that one mutex.
 * Queue limits are checked on arrival and thread shares at the start, so a member's page can wait
 * while threads are idle.
 */
#include "server/http/page_workers.h"

#include <algorithm>
#include <utility>

namespace velmora {

// Sixteen threads with both numbers 0 give 8 for members and 4 per member. One thread gives 0 and
// 0 by division, which the clamps lift to 1 and 1. members is settled first because it is the
// upper limit of per_member.
PageWorkerShares PageWorkerShares::ForThreads(int threads, int members, int per_member) {
  threads = std::max(1, threads);
  PageWorkerShares shares;
  shares.members = members > 0 ? members : threads / 2;
  // With one thread there is nothing to keep back; with more the installation keeps one at least.
  shares.members = std::clamp(shares.members, 1, std::max(1, threads - 1));
  shares.per_member = per_member > 0 ? per_member : threads / 4;
  shares.per_member = std::clamp(shares.per_member, 1, shares.members);
  return shares;
}

PageWorkers::PageWorkers(int threads, size_t queue_bound, PageWorkerShares shares, RequestLog& log)
    : queue_bound_(std::max<size_t>(1, queue_bound)),
      shares_(shares),
      log_(log),
      penalties_(shares.penalty_stops, shares.penalty_window) {
  threads = std::max(1, threads);
  idles_.reserve(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i) idles_.push_back(std::make_unique<Idle>());
  threads_.reserve(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i) {
    Idle* self = idles_[static_cast<size_t>(i)].get();
    threads_.emplace_back([this, self] { Work(*self); });
  }
}

PageWorkers::~PageWorkers() { Stop(); }

PageWorkers::Idle* PageWorkers::WakeOneLocked() {
  if (idle_.empty()) return nullptr;
  Idle* idle = idle_.back();
  idle_.pop_back();
  idle->woken = true;
  return idle;
}

PageWorkers::Admission PageWorkers::TryPost(std::string_view member, std::function<void()> job) {
  Idle* woken = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return kStopped;
    Job queued{next_number_++, std::move(job)};
    if (member.empty()) {
      if (installation_.size() >= queue_bound_) return kQueueFull;
      installation_.push_back(std::move(queued));
    } else {
      if (members_waiting_ >= queue_bound_) return kQueueFull;
      const std::string name(member);
      const auto now = MemberPenalties::Clock::now();
      auto found = members_.find(name);
      // Pages that are about to take the member's free share do not count against its queue.
      size_t waiting = 0;
      if (found != members_.end()) {
        // With a share of 4, 2 pages running, 3 waiting and room for 5 more among members, 2 of
        // the waiting are about to start, so 1 counts. A penalty can drop the share below the
        // running count, hence the floor of 0 before the cast to size_t.
        const int free_share =
            std::min(ShareLocked(name, now) - found->second.running, shares_.members - members_running_);
        waiting = found->second.waiting.size();
        waiting -= std::min(waiting, static_cast<size_t>(std::max(0, free_share)));
      }
      // QueueLocked returns at least 1, so a member without an entry passes, and the entry is
      // created only for a page that is accepted.
      if (waiting >= QueueLocked(name, now)) return kMemberQueueFull;
      members_[name].waiting.push_back(std::move(queued));
      ++members_waiting_;
    }
    woken = WakeOneLocked();
  }
  if (woken != nullptr) woken->wake.notify_one();
  return kQueued;
}

size_t PageWorkers::QueueOf(const std::string& member) {
  std::lock_guard<std::mutex> lock(mutex_);
  return QueueLocked(member, MemberPenalties::Clock::now());
}

PageWorkers::Load PageWorkers::CurrentLoad() {
  std::lock_guard<std::mutex> lock(mutex_);
  return Load{static_cast<int>(threads_.size()), shares_.members, installation_running_, installation_.size(),
              members_running_, members_waiting_, stopping_};
}

int PageWorkers::ShareLocked(const std::string& member, MemberPenalties::Clock::time_point now) {
  return penalties_.Penalized(member, now) ? 1 : shares_.per_member;
}

size_t PageWorkers::QueueLocked(const std::string& member, MemberPenalties::Clock::time_point now) {
  // A queue of 32 shrinks to 8 under a penalty; one of 3 would divide to 0 and is held at 1.
  const size_t queue = std::max<size_t>(1, shares_.member_queue);
  return penalties_.Penalized(member, now) ? std::max<size_t>(1, queue / 4) : queue;
}

bool PageWorkers::TakeLocked(Job& job, std::string& member) {
  if (!installation_.empty()) {
    job = std::move(installation_.front());
    installation_.pop_front();
    member.clear();
    ++installation_running_;
    return true;
  }
  // On the way out every queued page runs (and is answered at once), whatever the shares say.
  if (members_waiting_ == 0 || (!stopping_ && members_running_ >= shares_.members)) return false;
  const auto now = MemberPenalties::Clock::now();
  auto chosen = members_.end();
  for (auto it = members_.begin(); it != members_.end(); ++it) {
    const Member& candidate = it->second;
    if (candidate.waiting.empty()) continue;
    if (!stopping_ && candidate.running >= ShareLocked(it->first, now)) continue;
    if (chosen != members_.end()) {
      const Member& best = chosen->second;
      // If anna has 2 pages running and ben 1, ben wins even with a later page; at equal counts
      // the lower arrival number wins.
      if (candidate.running > best.running) continue;
      if (candidate.running == best.running && candidate.waiting.front().number > best.waiting.front().number)
        continue;
    }
    chosen = it;
  }
  if (chosen == members_.end()) return false;
  job = std::move(chosen->second.waiting.front());
  chosen->second.waiting.pop_front();
  ++chosen->second.running;
  --members_waiting_;
  ++members_running_;
  member = chosen->first;
  return true;
}

void PageWorkers::Finished(const std::string& member, std::chrono::steady_clock::duration held) {
  bool began = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = members_.find(member);
    if (found == members_.end()) return;
    --found->second.running;
    --members_running_;
    // Recorded under the mutex because MemberPenalties has no lock of its own; the log line is
    // written after the mutex is released.
    if (held >= shares_.time_limit) began = penalties_.RecordStop(member, MemberPenalties::Clock::now());
    // The stop times live in penalties_, so erasing the entry does not shorten a penalty.
    if (found->second.running == 0 && found->second.waiting.empty()) members_.erase(found);
  }
  if (began) {
    log_.Error("member " + member + ": " + std::to_string(shares_.penalty_stops) +
               " of its pages ran into the page time limit within " +
               std::to_string(shares_.penalty_window.count()) +
               " seconds; its pages get 1 page worker and a queue of " +
               std::to_string(std::max<size_t>(1, std::max<size_t>(1, shares_.member_queue) / 4)) +
               " until that eases");
  }
}

void PageWorkers::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (Idle* idle : idle_) {
      idle->woken = true;
      idle->wake.notify_one();
    }
    idle_.clear();
  }
  // Joined without the mutex, which the threads need to empty the queues.
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void PageWorkers::Work(Idle& self) {
  for (;;) {
    Job job;
    std::string member;
    Idle* woken = nullptr;
    {
      // A thread that ends a page takes the next one itself before it waits; a page that ended frees
      // at most one share, so the thread that ended it is the one to take what that lets start.
      std::unique_lock<std::mutex> lock(mutex_);
      while (!TakeLocked(job, member)) {
        // While stopping, TakeLocked ignores the shares and fails only once no page is queued, so
        // a thread ends here rather than wait again after Stop cleared idle_.
        if (stopping_ && installation_.empty() && members_waiting_ == 0) return;
        // Reset before the thread lists itself: a flag left true by the last wake would end the
        // wait at once, with the thread still in idle_.
        self.woken = false;
        idle_.push_back(&self);
        self.wake.wait(lock, [&self] { return self.woken; });
      }
      // More pages that may start than threads woken for them (a wake that found a member's share
      // full went back to waiting): one more thread.
      if (!installation_.empty() || members_waiting_ > 0) woken = WakeOneLocked();
    }
    if (woken != nullptr) woken->wake.notify_one();
    const auto start = std::chrono::steady_clock::now();
    // Runs without the mutex, since a job may itself post the session's next page through TryPost.
    job.run();
    if (!member.empty()) {
      Finished(member, std::chrono::steady_clock::now() - start);
    } else {
      std::lock_guard<std::mutex> lock(mutex_);
      --installation_running_;
    }
  }
}

}  // namespace velmora
