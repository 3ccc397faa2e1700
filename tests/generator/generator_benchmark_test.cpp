// Benchmark, not a test (disabled; run with --gtest_also_run_disabled_tests
// --gtest_filter='*Benchmark*'): regeneration of a member with 50 menu items against copying the same
// member folder with "cp -r".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/generator/generator_fixture.h"

namespace velmora::generator::testing {
namespace {

TEST_F(GeneratorTest, DISABLED_BenchmarkRegenerationAgainstCopy) {
  for (int i = 0; i < 50; ++i) {
    int id = 100 + i;
    int parent = i % 5 == 0 ? 0 : 100 + (i / 5) * 5;  // ten top-level items with four sub-items each
    AddMenu(3, {id, parent, i, "栏目" + std::to_string(id), "page" + std::to_string(id) + ".htm", 1 + i % 6, 1,
                "<p>内容 " + std::to_string(id) + "</p>"});
  }
  Generate("c=1&js=1");
  constexpr int kRounds = 20;
  using Clock = std::chrono::steady_clock;

  auto start = Clock::now();
  for (int i = 0; i < kRounds; ++i) Generate("c=1&js=1");
  double generate_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRounds;

  std::string from = (inst_.web_root() / "home/anna").string();
  std::string to = (inst_.root() / "copy").string();
  start = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    std::filesystem::remove_all(to);
    ASSERT_EQ(std::system(("cp -r '" + from + "' '" + to + "'").c_str()), 0);
  }
  double copy_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRounds;

  size_t files = 0;
  for (auto& entry : std::filesystem::recursive_directory_iterator(from)) files += entry.is_regular_file();
  std::printf("member folder: %zu files; regeneration (c=1&js=1): %.1f ms; cp -r: %.1f ms; ratio %.1f\n", files,
              generate_ms, copy_ms, generate_ms / copy_ms);
}

}  // namespace
}  // namespace velmora::generator::testing
