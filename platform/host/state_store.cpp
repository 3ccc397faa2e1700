/*
 * Holds named values under a size limit, and also provides a session's request token and the
 * session numbers. Entries are filed under the lower-case name together with the spelling first
 * used. Changes to the values update bytes_ and version_ under the same mutex, so the size and the
 * version match the contents. The token has a mutex of its own and is created on first demand.
 */
#include "platform/host/state_store.h"

#include <sodium.h>

#include <cstdlib>

#include "platform/component/dispatch.h"
#include "platform/error.h"
#include "platform/random_text.h"

namespace velmora {

Variant StateStore::Get(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(ToLowerAscii(key));
  return it == values_.end() ? Variant() : it->second.second;
}

namespace {

// The memory a value holds, near enough: its text, or its items'.
size_t ValueBytes(const Variant& value) {
  if (value.IsArray()) {
    size_t n = sizeof(Variant);
    // Nested arrays are counted through the recursion: an array of "ab" and "cde" comes to three
    // Variants plus 5 bytes.
    for (const Variant& item : value.Array()) n += ValueBytes(item);
    return n;
  }
  if (value.type() == VarType::kString) return sizeof(Variant) + value.As<std::string>()->size();
  return sizeof(Variant);
}

// The key counts twice because the store holds it in lower case and as first written.
size_t EntryBytes(const std::string& key, const Variant& value) { return 2 * key.size() + ValueBytes(value); }

}  // namespace

void StateStore::Set(std::string_view key, Variant value, MemoryBudget* budget) {
  std::string lower = ToLowerAscii(key);
  const size_t added = EntryBytes(lower, value);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(lower);
  const size_t removed = it == values_.end() ? 0 : EntryBytes(lower, it->second.second);
  const size_t kept = bytes_ - removed;
  // Testing added first keeps max_bytes_ - added from wrapping below zero. With a limit of 100, 90
  // held and an entry of 30 replaced by one of 40, kept is 60 and 60 > 60 is false, so it just
  // fits.
  if (added > max_bytes_ || kept > max_bytes_ - added) {
    throw Error(err::kOutOfMemory, "the store would hold more than " + std::to_string(max_bytes_ >> 20) +
                                       " MiB of values");
  }
  // Only growth is charged, 10 in that example. The limit and the budget both come before the map
  // is touched, so a refusal by either leaves the stored values unchanged.
  if (budget != nullptr && added > removed) budget->Charge(added - removed);
  if (it == values_.end()) it = values_.emplace(lower, std::make_pair(std::string(key), Variant())).first;
  it->second.second = std::move(value);
  bytes_ = kept + added;
  ++version_;
}

uint64_t StateStore::version() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return version_;
}

size_t StateStore::bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

void StateStore::SetMaxBytes(size_t max_bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A lower limit drops nothing already stored; it takes effect at the next Set.
  max_bytes_ = max_bytes;
}

void StateStore::Remove(std::string_view key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(ToLowerAscii(key));
  if (it == values_.end()) return;
  bytes_ -= EntryBytes(it->first, it->second.second);
  values_.erase(it);
  ++version_;
}

void StateStore::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  values_.clear();
  bytes_ = 0;
  ++version_;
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

// Creates the token when there is none and otherwise returns the one held, while KnownRequestToken
// never creates one and may return an empty text.
std::string Session::RequestToken() {
  std::lock_guard lock(token_mutex_);
  if (request_token_.empty()) request_token_ = RandomHex(32);
  return request_token_;
}

std::string Session::KnownRequestToken() {
  std::lock_guard lock(token_mutex_);
  return request_token_;
}

void Session::RestoreRequestToken(std::string token) {
  std::lock_guard lock(token_mutex_);
  request_token_ = std::move(token);
}

void Session::ForgetRequestToken() {
  std::lock_guard lock(token_mutex_);
  request_token_.clear();
}

SessionNumbers::SessionNumbers() {
  // libsodium must be initialised before randombytes_uniform is used; it returns 1 when that was
  // already done, so only a negative result is a failure.
  if (sodium_init() < 0) std::abort();
  next_ = randombytes_uniform(kNumberSpan);
}

int32_t SessionNumbers::Next() {
  // The remainder keeps the result between 100000000 and 999999999, which fits int32_t. fetch_add
  // hands concurrent callers different counts.
  return static_cast<int32_t>(kFirstNumber + next_.fetch_add(1) % kNumberSpan);
}

}  // namespace velmora
