// ThrownError: runs a call that should fail and returns the velmora::Error it threw, so a test can
// check the number and that the description names what failed.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "platform/error.h"

namespace velmora::platform_test {

template <typename F>
std::optional<Error> ThrownError(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e;
  }
  return std::nullopt;
}

// The error number a call threw, or 0 when it returned.
template <typename F>
int32_t ThrownNumber(F&& f) {
  std::optional<Error> e = ThrownError(std::forward<F>(f));
  return e ? e->number() : 0;
}

}  // namespace velmora::platform_test
