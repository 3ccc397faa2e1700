// MemoryBudget: the memory one page may hold, counted over everything the page makes: its script
// engine's heap, its Response output, and the values it stores in Session and Application.
//
//   MemoryBudget budget(64 << 20);
//   budget.Charge(text.size());   // throws velmora::Error kOutOfMemory when the page would pass the limit
//   budget.Release(text.size());  // output cleared
//
// The script engine reports its own use through SetEngineCounter (what its heap holds beyond what it
// held when the page started); the host charges and releases its bytes. The limit is the same for
// both; without one (kUnlimited) nothing is refused.
// Thread-safety: one page's thread.
#pragma once

#include <cstddef>
#include <limits>

namespace velmora {

class MemoryBudget {
 public:
  static constexpr size_t kUnlimited = std::numeric_limits<size_t>::max();

  explicit MemoryBudget(size_t limit = kUnlimited) : limit_(limit) {}

  size_t limit() const { return limit_; }
  void SetLimit(size_t limit) { limit_ = limit; }

  // The engine's heap as the page's: *used minus base (0 when used is below base). Null: none.
  void SetEngineCounter(const size_t* used, size_t base) {
    engine_used_ = used;
    engine_base_ = base;
  }
  size_t engine_bytes() const {
    return engine_used_ != nullptr && *engine_used_ > engine_base_ ? *engine_used_ - engine_base_ : 0;
  }
  size_t host_bytes() const { return host_bytes_; }

  // True when `more` bytes still fit beside what the page holds.
  bool Fits(size_t more) const {
    const size_t used = engine_bytes() + host_bytes_;
    return used <= limit_ && more <= limit_ - used;
  }
  // Counts host bytes; throws kOutOfMemory, counting nothing, when they do not fit.
  void Charge(size_t bytes);
  void Release(size_t bytes) { host_bytes_ -= bytes < host_bytes_ ? bytes : host_bytes_; }

 private:
  size_t limit_;
  size_t host_bytes_ = 0;
  const size_t* engine_used_ = nullptr;
  size_t engine_base_ = 0;
};

}  // namespace velmora
