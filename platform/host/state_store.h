// StateStore: the host's Session and Application collections: values by key, keys compared without
// regard to letter case, reading an unknown key gives Empty.
//
// Session is one visitor's store (kept by the host between requests, dropped after the idle timeout
// or Abandon); Application is shared by every request of the installation.
//
// Memory: a store holds at most max_bytes of keys and values (kDefaultMaxBytes unless set); a Set
// that would pass that throws kOutOfMemory and stores nothing. A Set given the page's MemoryBudget
// also charges the page with what the store grew by.
// Thread-safety: every operation takes the store's lock, so concurrent requests may read and write.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/memory_budget.h"
#include "platform/variant.h"

namespace velmora {

class StateStore {
 public:
  StateStore() = default;
  StateStore(const StateStore&) = delete;
  StateStore& operator=(const StateStore&) = delete;

  static constexpr size_t kDefaultMaxBytes = size_t{64} << 20;

  Variant Get(std::string_view key) const;
  void Set(std::string_view key, Variant value, MemoryBudget* budget = nullptr);
  size_t bytes() const;
  void SetMaxBytes(size_t max_bytes);
  void Remove(std::string_view key);
  void Clear();
  bool Contains(std::string_view key) const;
  std::vector<std::pair<std::string, Variant>> Contents() const;  // keys as first written
  // Counts the changes: every Set, Remove and Clear adds one, so an unchanged count means unchanged
  // contents.
  uint64_t version() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<std::string, Variant>> values_;  // lower-case key -> (key, value)
  size_t bytes_ = 0;
  size_t max_bytes_ = kDefaultMaxBytes;
  uint64_t version_ = 0;
};

// A visitor's session. `id` is the secret that finds it (the host keeps it in the visitor's cookie);
// `number` is the SessionID pages see, a number of its own that gives no access to the session.
class Session : public StateStore {
 public:
  explicit Session(std::string id = "", int32_t number = 0) : id_(std::move(id)), number_(number) {}
  const std::string& id() const { return id_; }
  int32_t number() const { return number_; }
  void Abandon() { Clear(); ForgetRequestToken(); abandoned_ = true; }
  bool abandoned() const { return abandoned_; }
  // The secret that the control panel's forms carry back with every state-changing request: 64 hex
  // digits (256 random bits), made on first use and kept for the session's life. It is not one of
  // the session's values, so pages that read or list the session do not see it.
  std::string RequestToken();
  // For a host that keeps sessions outside the process: the token when one was made (else ""), and
  // putting back the one a stored session had.
  std::string KnownRequestToken();
  void RestoreRequestToken(std::string token);

  // The name this session logged in with, as the host recorded it for the login registry (the
  // "UserName" value may later name the member an administrator works on). Pages never see it.
  const std::string& login_name() const { return login_name_; }
  void set_login_name(std::string name) { login_name_ = std::move(name); }

 private:
  void ForgetRequestToken();

  std::string id_;
  int32_t number_;
  bool abandoned_ = false;
  std::mutex token_mutex_;
  std::string request_token_;
  std::string login_name_;
};

using Application = StateStore;

// Hands out the SessionID numbers of one host: nine-digit numbers counting up from a random start,
// so that they do not repeat soon, also across restarts. Thread-safe.
class SessionNumbers {
 public:
  SessionNumbers();
  int32_t Next();

 private:
  std::atomic<uint32_t> next_;
};

}  // namespace velmora
