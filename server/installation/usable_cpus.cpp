/*
 * Derives a CPU count from two limits: the affinity mask gives a whole number, the control groups
 * a possibly fractional quota. CpuQuotaOf reads the process's group memberships, visits each
 * group's folder and its ancestors, and folds the quotas found into the smallest. Throughout, an
 * empty optional means "no limit", so unreadable or malformed files drop out of the comparison.
 */
#include "server/installation/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

std::optional<std::string> ReadFirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

// The whole text must be a number: "max" and "100x" both give nullopt, as does a value too large
// for long long.
std::optional<long long> ParseWhole(std::string_view text) {
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// An absent value stands for no limit, so the other one wins; treating it as 0 would make it the
// tightest.
std::optional<double> Tighter(std::optional<double> a, std::optional<double> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// The group's folder and every ancestor up to the mount's root, where they exist. A path that is
// not visible from here (the group namespace of a container) leaves the root alone.
std::vector<std::filesystem::path> GroupAndAncestors(const std::filesystem::path& mount, std::string_view group) {
  std::vector<std::filesystem::path> folders;
  // The leading "/" must go, because joining an absolute path to the mount would replace the
  // mount. "/a/b" yields mount/a/b, mount/a and the mount itself.
  std::filesystem::path relative = std::filesystem::path(std::string(group)).relative_path();
  for (;;) {
    std::filesystem::path folder = mount / relative;
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) folders.push_back(folder);
    if (relative.empty()) break;
    relative = relative.parent_path();
  }
  return folders;
}

std::optional<double> Version1Quota(const std::filesystem::path& folder) {
  std::optional<std::string> quota = ReadFirstLine(folder / "cpu.cfs_quota_us");
  std::optional<std::string> period = ReadFirstLine(folder / "cpu.cfs_period_us");
  if (!quota || !period) return std::nullopt;
  std::optional<long long> q = ParseWhole(Trim(*quota));
  std::optional<long long> p = ParseWhole(Trim(*period));
  if (!q || !p || *q <= 0 || *p <= 0) return std::nullopt;  // -1: no quota
  return static_cast<double>(*q) / static_cast<double>(*p);
}

}  // namespace

std::optional<double> CgroupCpuQuota(std::string_view cpu_max) {
  cpu_max = Trim(cpu_max);
  size_t space = cpu_max.find(' ');
  std::string_view quota = cpu_max.substr(0, space);
  // A line without a period uses 100000, so "50000" alone means half a CPU.
  std::string_view period = space == std::string_view::npos ? "100000" : Trim(cpu_max.substr(space + 1));
  std::optional<long long> q = ParseWhole(quota);
  std::optional<long long> p = ParseWhole(period);
  if (!q || !p || *q <= 0 || *p <= 0) return std::nullopt;  // "max": no quota
  return static_cast<double>(*q) / static_cast<double>(*p);
}

std::optional<double> CpuQuotaOf(const CgroupPaths& paths) {
  std::ifstream in(paths.proc_self_cgroup);
  std::optional<double> tightest;
  std::string line;
  while (std::getline(in, line)) {
    // "ID:CONTROLLERS:PATH"; version 2 has the empty controller list of "0::PATH".
    size_t first = line.find(':');
    // Only the first two colons separate fields; later ones belong to the group's path.
    size_t second = first == std::string::npos ? std::string::npos : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    std::string controllers = line.substr(first + 1, second - first - 1);
    std::string_view group = std::string_view(line).substr(second + 1);
    if (controllers.empty()) {
      for (const auto& folder : GroupAndAncestors(paths.cgroup_root, group)) {
        if (std::optional<std::string> max = ReadFirstLine(folder / "cpu.max")) {
          tightest = Tighter(tightest, CgroupCpuQuota(*max));
        }
      }
      continue;
    }
    std::stringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');) {
      // The name must match exactly: "cpuset" and "cpuacct" are other controllers.
      if (name != "cpu") continue;
      // Version 1 mounts the controller as "cpu" or "cpu,cpuacct" (often with a "cpu" link).
      for (const char* mount : {"cpu", "cpu,cpuacct", "cpuacct,cpu"}) {
        // Several mount names may lead to the same folder; reading a quota twice does not change
        // the minimum.
        for (const auto& folder : GroupAndAncestors(paths.cgroup_root / mount, group)) {
          tightest = Tighter(tightest, Version1Quota(folder));
        }
      }
    }
  }
  return tightest;
}

int CpusInAffinityMask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 asks for the calling thread. The fallback needs its own lower bound, since
  // hardware_concurrency may return 0.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int UsableCpus(const CgroupPaths& paths) {
  int cpus = CpusInAffinityMask();
  if (std::optional<double> quota = CpuQuotaOf(paths)) {
    // A fraction counts as a whole CPU: 1.5 gives 2. The small subtraction keeps a quotient a
    // rounding error above 3 from becoming 4.
    cpus = std::min(cpus, static_cast<int>(std::ceil(*quota - 1e-9)));
  }
  // A tiny quota can round to 0 above, and callers need at least 1.
  return std::max(1, cpus);
}

}  // namespace velmora
