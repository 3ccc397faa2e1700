#include "platform/database/connection_pool.h"

namespace velmora {

std::unique_ptr<internal::DatabaseBackend> ConnectionPool::Take(const std::string& key, const Opener& open) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++taken_;
  }
  for (;;) {
    std::unique_ptr<internal::DatabaseBackend> backend;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = idle_.find(key);
      if (it == idle_.end() || it->second.empty()) break;
      backend = std::move(it->second.back());
      it->second.pop_back();
    }
    // One the server ended while it sat here (a restart) is closed, outside the lock, and the next
    // is tried.
    if (backend->IsAlive()) return backend;
  }
  std::unique_ptr<internal::DatabaseBackend> opened;
  try {
    opened = open();
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++open_failures_;
    throw;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ++opened_;
  return opened;
}

void ConnectionPool::Give(const std::string& key, std::unique_ptr<internal::DatabaseBackend> backend) {
  if (!backend) return;
  // Reset outside the lock: a rollback may touch the disk.
  if (!backend->ResetForReuse()) return;  // closed as it goes out of scope
  std::unique_ptr<internal::DatabaseBackend> surplus;
  std::lock_guard<std::mutex> lock(mutex_);
  auto& idle = idle_[key];
  if (idle.size() >= max_idle_) {
    surplus = std::move(backend);  // closed after the lock is released
    return;
  }
  idle.push_back(std::move(backend));
}

size_t ConnectionPool::IdleCount(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = idle_.find(key);
  return it == idle_.end() ? 0 : it->second.size();
}

ConnectionPool::Use ConnectionPool::Usage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Use use{0, taken_, opened_, open_failures_};
  for (const auto& [key, idle] : idle_) use.idle += idle.size();
  return use;
}

void ConnectionPool::Clear() {
  std::map<std::string, std::vector<std::unique_ptr<internal::DatabaseBackend>>> closing;
  std::lock_guard<std::mutex> lock(mutex_);
  closing.swap(idle_);
}

}  // namespace velmora
