// The CPUs the server sizes its event loops and page workers by: the affinity mask and the control
// group's quota, on laid-out /proc/self/cgroup and /sys/fs/cgroup trees, and the real program
// under taskset.
#include "server/installation/usable_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "tests/platform/temp_folder.h"
#include "tests/server/server_process.h"

namespace velmora {
namespace {

using platform_test::TempFolder;

// A quota is the first number divided by the second, so "150000 100000" gives 1.5. "max", a
// negative quota and unparsable or empty text all give nullopt, which the comparison keeps
// distinct from a quota of 0.
TEST(UsableCpusTest, QuotaLinesOfCgroupVersion2) {
  struct Case {
    const char* cpu_max;
    std::optional<double> cpus;
  } cases[] = {
      {"max 100000\n", std::nullopt}, {"200000 100000\n", 2.0}, {"150000 100000", 1.5},
      {"50000 100000", 0.5},          {"", std::nullopt},       {"garbage", std::nullopt},
      {"-1 100000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CgroupCpuQuota(c.cpu_max), c.cpus) << c.cpu_max;
}

// Each case lays out its own tree. With "max" on app/web and 150000/100000 on app, the parent's
// 1.5 counts; for /elsewhere, which has no folder in the tree, the quota at the root is used.
TEST(UsableCpusTest, TheTightestQuotaOfTheGroupAndItsAncestorsCounts) {
  struct Case {
    const char* name;
    const char* proc_self_cgroup;
    std::vector<std::pair<const char*, const char*>> files;
    std::optional<double> cpus;
  } cases[] = {
      {"version 2, own group", "0::/app/web\n", {{"app/web/cpu.max", "300000 100000\n"}}, 3.0},
      {"version 2, parent tighter", "0::/app/web\n",
       {{"app/web/cpu.max", "max 100000\n"}, {"app/cpu.max", "150000 100000\n"}}, 1.5},
      {"version 2, group not visible (container namespace)", "0::/elsewhere\n",
       {{"cpu.max", "200000 100000\n"}}, 2.0},
      {"version 2, no quota", "0::/\n", {{"cpu.max", "max 100000\n"}}, std::nullopt},
      {"version 1", "4:memory:/x\n3:cpu,cpuacct:/svc\n",
       {{"cpu,cpuacct/svc/cpu.cfs_quota_us", "250000\n"}, {"cpu,cpuacct/svc/cpu.cfs_period_us", "100000\n"}},
       2.5},
      {"version 1, unlimited", "3:cpu,cpuacct:/\n",
       {{"cpu,cpuacct/cpu.cfs_quota_us", "-1\n"}, {"cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
       std::nullopt},
      {"nothing readable", "", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case keeps one case's quota files out of the next.
    TempFolder folder;
    folder.Put("proc_self_cgroup", c.proc_self_cgroup);
    folder.MakeFolder("cgroup");
    for (const auto& [path, text] : c.files) folder.Put(std::string("cgroup/") + path, text);
    CgroupPaths paths{.proc_self_cgroup = folder.Path("proc_self_cgroup"), .cgroup_root = folder.Path("cgroup")};
    EXPECT_EQ(CpuQuotaOf(paths), c.cpus) << c.name;
    // The affinity mask of the machine running the test may allow fewer CPUs than the quota, so
    // only an upper limit can be checked: the quota rounded up, as 1.5 + 0.999 truncates to 2.
    if (c.cpus) {
      EXPECT_LE(UsableCpus(paths), static_cast<int>(*c.cpus + 0.999)) << c.name;
    }
  }
}

// Standard error is merged into the result, so a failure of taskset or the shell shows up in the
// test's message; the exit status is dropped.
std::string HelpUnder(const std::string& prefix) {
  std::string command = prefix + " " + testing::kProgram.string() + " --help 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

TEST(UsableCpusTest, TheServerCountsTheCpusItMayRunOn) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  int first = -1;
  // CPU 0 may be outside the mask, and taskset can't pin to a CPU the process isn't allowed, so
  // the first permitted one is taken.
  for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu) {
    if (CPU_ISSET(cpu, &set)) first = cpu;
  }
  ASSERT_GE(first, 0);
  if (std::system("command -v taskset >/dev/null") != 0) GTEST_SKIP() << "taskset is missing";
  std::string help = HelpUnder("taskset -c " + std::to_string(first));
  // Pinned to one CPU, this figure stays at its minimum of 8, while the one below follows the
  // count down to 1.
  EXPECT_NE(help.find("at least 8, at most 32; here 8)"), std::string::npos) << help;
  // The leading spaces are part of the match, so changing the help's indentation breaks this too.
  EXPECT_NE(help.find("                          here 1)"), std::string::npos) << help;
}

}  // namespace
}  // namespace velmora
