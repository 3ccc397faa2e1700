#include "platform/host/visit_counts.h"

#include <exception>
#include <vector>

namespace velmora {
namespace {

int64_t WholeNumber(const Variant& value) {
  if (value.type() == VarType::kDouble) return static_cast<int64_t>(value.ToDouble());
  return value.ToLong();
}

}  // namespace

Variant VisitCounts::Visit(Connection& connection, int32_t member_id) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    // Members are kept from their first counted visit on: an id that names no row costs nothing.
    // (Entries are never removed, so a pointer to one stays valid while the map grows.)
    auto found = members_.find(member_id);
    Member* known = found != members_.end() ? &found->second : nullptr;
    if (known) flushed_.wait(lock, [known] { return !known->flushing; });
    if (known && Clock::now() - known->read < interval_) {
      ++known->unwritten;
      return Variant::FromInt64(known->stored + known->unwritten);
    }
    const uint64_t flushes = known ? known->flushes : 0;
    lock.unlock();
    // The counter as stored now, not as the page's earlier reads saw it: a flush between those and
    // this read must be in it, or the count shown would go back.
    connection.EndSnapshot();
    Variant stored = connection.Scalar("select counter from wap_setting where userid=?", {Variant(member_id)});
    const Clock::time_point read = Clock::now();
    lock.lock();
    if (stored.IsEmptyOrNull()) return stored;  // no row (or no number): nothing to count
    Member& member = members_[member_id];
    // A flush of this member begun or ended meanwhile may or may not be in what was read.
    if (member.flushing || member.flushes != flushes) continue;
    member.stored = WholeNumber(stored);
    member.read = read;
    ++member.unwritten;
    return Variant::FromInt64(member.stored + member.unwritten);
  }
}

void VisitCounts::Flush(Connection& connection) {
  std::vector<int32_t> waiting;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [id, member] : members_) {
      if (member.unwritten > 0) waiting.push_back(id);
    }
  }
  std::exception_ptr first;
  for (int32_t id : waiting) {
    int64_t visits = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Member& member = members_[id];
      visits = member.unwritten;
      member.unwritten = 0;
      member.flushing = true;
      ++member.flushes;
    }
    bool written = false;
    Variant stored;
    try {
      connection.Execute("update wap_setting set counter=counter+? where userid=?",
                         {Variant::FromInt64(visits), Variant(id)});
      written = true;
      // With the other hosts' visits written so far.
      stored = connection.Scalar("select counter from wap_setting where userid=?", {Variant(id)});
    } catch (...) {
      if (!first) first = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Member& member = members_[id];
      if (!written) {
        member.unwritten += visits;
      } else if (!stored.IsEmptyOrNull()) {
        member.stored = WholeNumber(stored);
        member.read = Clock::now();
      } else {
        member.stored += visits;  // written, not read back: what this host knows
        member.read = Clock::time_point{};  // the next visit reads it
      }
      member.flushing = false;
      ++member.flushes;
    }
    flushed_.notify_all();
  }
  if (first) std::rethrow_exception(first);
}

int64_t VisitCounts::Unwritten() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t total = 0;
  for (const auto& [id, member] : members_) total += member.unwritten;
  return total;
}

}  // namespace velmora
