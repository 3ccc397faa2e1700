// Benchmark, not a test (disabled; run with --gtest_also_run_disabled_tests
// --gtest_filter='*Benchmark*'): regeneration of a member with 50 menu items against copying the same
// member folder with "cp -r", side by side in one run (the rounds alternate, so a busy moment of the
// shared machine hits both), in two cases: nothing changed since the last generation, and the site
// title changed before every round, so that every page is written again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/generator/generator_fixture.h"

namespace velmora::generator::testing {
namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

TEST_F(GeneratorTest, DISABLED_BenchmarkRegenerationAgainstCopy) {
  for (int i = 0; i < 50; ++i) {
    int id = 100 + i;
    int parent = i % 5 == 0 ? 0 : 100 + (i / 5) * 5;  // ten top-level items with four sub-items each
    AddMenu(3, {id, parent, i, "栏目" + std::to_string(id), "page" + std::to_string(id) + ".htm", 1 + i % 6, 1,
                "<p>内容 " + std::to_string(id) + "</p>"});
  }
  // The item pages carry the title placeholder too, as real column pages do in their heads.
  for (const char* page : {"product.htm", "news.htm", "job.htm", "guestbook.htm", "free.htm", "other.htm"}) {
    inst_.WriteFile(std::string("Templet/blue/") + page, "<title>⑨title⑨</title>P:⑨thispage⑨:⑨menuid⑨");
  }
  Generate("c=1&js=1");
  constexpr int kRounds = 21;
  using Clock = std::chrono::steady_clock;
  const auto ms_since = [](Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };

  std::string from = (inst_.web_root() / "home/anna").string();
  std::string to = (inst_.root() / "copy").string();
  std::vector<double> same, changed, copy;
  for (int i = 0; i < kRounds; ++i) {
    auto start = Clock::now();
    Generate("c=1&js=1");
    same.push_back(ms_since(start));

    inst_.db().Execute("update website set w_Title=? where m_id=3", {Variant("标题 " + std::to_string(i))});
    start = Clock::now();
    Generate("c=1&js=1");
    changed.push_back(ms_since(start));

    std::filesystem::remove_all(to);
    start = Clock::now();
    ASSERT_EQ(std::system(("cp -r '" + from + "' '" + to + "'").c_str()), 0);
    copy.push_back(ms_since(start));
  }

  size_t files = 0;
  for (auto& entry : std::filesystem::recursive_directory_iterator(from)) files += entry.is_regular_file();
  std::vector<double> same_ratio, changed_ratio;
  for (int i = 0; i < kRounds; ++i) {
    same_ratio.push_back(same[i] / copy[i]);
    changed_ratio.push_back(changed[i] / copy[i]);
  }
  std::printf(
      "member folder: %zu files; medians of %d rounds: cp -r %.1f ms; regeneration (c=1&js=1) unchanged %.1f ms "
      "(ratio %.2f), title changed %.1f ms (ratio %.2f)\n",
      files, kRounds, Median(copy), Median(same), Median(same_ratio), Median(changed), Median(changed_ratio));
}

}  // namespace
}  // namespace velmora::generator::testing
