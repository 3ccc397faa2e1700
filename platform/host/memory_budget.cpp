/*
 * Refuses a charge over the page's limit before counting it, so host_bytes_ stays unchanged on
 * failure.
 */
#include "platform/host/memory_budget.h"

#include <string>

#include "platform/error.h"

namespace velmora {

void MemoryBudget::Charge(size_t bytes) {
  if (!Fits(bytes)) {
    throw Error(err::kOutOfMemory,
                "the page used more than " + std::to_string(limit_ >> 20) + " MiB of memory");
  }
  host_bytes_ += bytes;
}

}  // namespace velmora
