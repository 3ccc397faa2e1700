// ConnectionPool: open database connections kept between pages, so that a page start takes one that
// is already open (its schema read, its statements prepared) instead of opening a new one.
//
//   auto pool = std::make_shared<ConnectionPool>();
//   auto backend = pool->Take(key, [&] { return SqliteBackend::OpenExisting(file); });
//   ... the page's statements ...
//   pool->Give(key, std::move(backend));   // reset, then kept; dropped when it failed
//
// Connections are kept per key (the database a connection string selects: "sqlite:" and the file, or
// a server's address and database), at most max_idle per key; a connection given back beyond that is
// closed. Give resets a connection before keeping it: an open transaction is rolled back and no
// statement is left running, so the next page finds it as a fresh one. A connection that reports
// itself unusable (an I/O or corruption error, state a page changed with PRAGMA or ATTACH) is closed,
// never kept. Take skips and closes idle connections the server ended meanwhile (IsAlive), so that
// after a database server's restart a page gets a fresh connection instead of a dead one. Any backend
// (the embedded one, a server one) is pooled the same way.
// Thread-safety: Take and Give may be called from any thread; each connection is used by one thread
// between its Take and its Give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/database/database_backend.h"

namespace velmora {

class ConnectionPool {
 public:
  static constexpr size_t kDefaultMaxIdle = 64;

  explicit ConnectionPool(size_t max_idle = kDefaultMaxIdle) : max_idle_(max_idle) {}
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  using Opener = std::function<std::unique_ptr<internal::DatabaseBackend>()>;

  // An idle connection for `key` that is still alive, else a new one from `open` (whose failures
  // pass through).
  std::unique_ptr<internal::DatabaseBackend> Take(const std::string& key, const Opener& open);
  // Resets the connection and keeps it for `key`; closes it when it cannot be reused.
  void Give(const std::string& key, std::unique_ptr<internal::DatabaseBackend> backend);

  // Number of idle connections kept for `key` (for tests and statistics).
  size_t IdleCount(const std::string& key) const;
  // Closes every idle connection.
  void Clear();

  // How the pool has been used since it was made, for the server's metrics.
  struct Use {
    size_t idle = 0;             // connections kept now, every key together
    uint64_t taken = 0;          // Take calls
    uint64_t opened = 0;         // new connections opened by Take
    uint64_t open_failures = 0;  // openings that failed
  };
  Use Usage() const;

 private:
  const size_t max_idle_;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::unique_ptr<internal::DatabaseBackend>>> idle_;
  uint64_t taken_ = 0;
  uint64_t opened_ = 0;
  uint64_t open_failures_ = 0;
};

}  // namespace velmora
