#include "platform/host/state_store.h"

#include <sodium.h>

#include <cstdlib>

#include "platform/component/dispatch.h"

namespace velmora {

Variant StateStore::Get(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(ToLowerAscii(key));
  return it == values_.end() ? Variant() : it->second.second;
}

void StateStore::Set(std::string_view key, Variant value) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& slot = values_[ToLowerAscii(key)];
  if (slot.first.empty()) slot.first = std::string(key);
  slot.second = std::move(value);
}

void StateStore::Remove(std::string_view key) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_.erase(ToLowerAscii(key));
}

void StateStore::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  values_.clear();
}

bool StateStore::Contains(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.count(ToLowerAscii(key)) > 0;
}

std::vector<std::pair<std::string, Variant>> StateStore::Contents() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::pair<std::string, Variant>> out;
  for (const auto& [k, v] : values_) out.push_back(v);
  return out;
}

namespace {
constexpr uint32_t kFirstNumber = 100000000;
constexpr uint32_t kNumberSpan = 900000000;  // nine digits
}  // namespace

std::string Session::RequestToken() {
  std::lock_guard lock(token_mutex_);
  if (request_token_.empty()) {
    if (sodium_init() < 0) std::abort();
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    request_token_ = hex;
  }
  return request_token_;
}

void Session::ForgetRequestToken() {
  std::lock_guard lock(token_mutex_);
  request_token_.clear();
}

SessionNumbers::SessionNumbers() {
  if (sodium_init() < 0) std::abort();
  next_ = randombytes_uniform(kNumberSpan);
}

int32_t SessionNumbers::Next() {
  return static_cast<int32_t>(kFirstNumber + next_.fetch_add(1) % kNumberSpan);
}

}  // namespace velmora
