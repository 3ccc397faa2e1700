/*
 * Keeps live sessions in a map in process memory, guarded by one mutex. Create only builds a
 * session; Keep puts it in the map, Find hands out that same shared object and restarts its idle
 * time, and Drop removes it. Expiry is checked in Find for the session asked for, and in the
 * sweep, which clears sessions that no request asks for again.
 */
#include "server/session_store.h"

#include "platform/random_text.h"

namespace velmora {
namespace {

constexpr size_t kIdBytes = 32;
constexpr auto kSweepInterval = std::chrono::seconds(60);

std::string NewSessionId() { return RandomHex(kIdBytes); }

}  // namespace

bool IsSessionId(std::string_view text) {
  if (text.size() != kIdBytes * 2) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Now() cannot be used here: clock_offset_ is declared after last_sweep_ and is not yet
// initialized.
SessionStore::SessionStore(Clock::duration idle_timeout) : idle_timeout_(idle_timeout), last_sweep_(Clock::now()) {}

SessionStore::Clock::time_point SessionStore::Now() const { return Clock::now() + clock_offset_; }

std::shared_ptr<Session> SessionStore::Find(std::string_view id) {
  if (!IsSessionId(id)) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  Clock::time_point now = Now();
  // SweepLocked, not Sweep: the mutex is already held and is not recursive. The sweep may erase
  // the very session asked for, so the lookup comes after it.
  if (now - last_sweep_ >= kSweepInterval) SweepLocked();
  auto it = sessions_.find(std::string(id));
  if (it == sessions_.end()) return nullptr;
  if (now - it->second.last_used > idle_timeout_ || it->second.session->abandoned()) {
    sessions_.erase(it);
    return nullptr;
  }
  it->second.last_used = now;
  return it->second.session;
}

std::shared_ptr<Session> SessionStore::Create() const {
  return std::make_shared<Session>(NewSessionId(), numbers_.Next());
}

void SessionStore::Keep(const std::shared_ptr<Session>& session) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_[session->id()] = Entry{session, Now()};
}

void SessionStore::Drop(std::string_view id) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_.erase(std::string(id));
}

void SessionStore::Sweep() {
  std::lock_guard<std::mutex> lock(mutex_);
  SweepLocked();
}

void SessionStore::SweepLocked() {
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

size_t SessionStore::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_.size();
}

void SessionStore::AdvanceClockForTesting(Clock::duration by) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_offset_ += by;
}

}  // namespace velmora
