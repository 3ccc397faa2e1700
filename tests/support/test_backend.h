// Backend: which database a parameterised test runs on, the embedded SQLite file or the test
// program's own PostgreSQL server (postgres_server.h).
//
//   class Ledger : public testing::BothBackends {};
//   TEST_P(Ledger, NeverBelowZero) { TestDatabase db(GetParam()); ... }
//   VELMORA_ON_BOTH_BACKENDS(Ledger);
//
// A server test is skipped (with the reason) when no PostgreSQL server can be started.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/postgres_server.h"

namespace velmora::testing {

enum class Backend { kEmbedded, kServer };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kEmbedded ? "Embedded" : "Server";
}

class BothBackends : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::kServer && PostgresServer::Get() == nullptr) {
      GTEST_SKIP() << "no PostgreSQL server: " << PostgresServer::SkipReason();
    }
  }
  bool OnServer() const { return GetParam() == Backend::kServer; }
};

}  // namespace velmora::testing

#define VELMORA_ON_BOTH_BACKENDS(Suite)                                                                   \
  INSTANTIATE_TEST_SUITE_P(, Suite,                                                                       \
                           ::testing::Values(::velmora::testing::Backend::kEmbedded,                      \
                                             ::velmora::testing::Backend::kServer),                       \
                           ::velmora::testing::BackendName)
