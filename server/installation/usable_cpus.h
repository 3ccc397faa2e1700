// UsableCpus: how many CPUs this process may keep busy, which sizes the event loops and the page
// workers. It is the smaller of the CPUs in the process's affinity mask (taskset, a systemd
// CPUAffinity=) and its control group's CPU quota rounded up (a container's --cpus, systemd's
// CPUQuota=), never less than 1. The machine's total count would oversize both pools under
// either limit.
//
//   int cpus = UsableCpus();                                   // reads /proc and /sys/fs/cgroup
//   CgroupCpuQuota("200000 100000")                            // 2.0
//   CgroupCpuQuota("max 100000")                               // nullopt: no quota
//   CpuQuotaOf({.proc_self_cgroup = "/proc/self/cgroup", .cgroup_root = "/sys/fs/cgroup"})
//
// Both cgroup versions are read: version 2's cpu.max, version 1's cpu.cfs_quota_us and
// cpu.cfs_period_us, in the process's own group and, where that path is not visible (the group
// namespace of a container), at the root of the mount. Every quota of the group's ancestors
// applies too, so the smallest one on the way up counts.
// Failure: never throws; what cannot be read counts as no limit.
// Thread-safety: stateless.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmora {

struct CgroupPaths {
  std::filesystem::path proc_self_cgroup = "/proc/self/cgroup";
  std::filesystem::path cgroup_root = "/sys/fs/cgroup";
};

// The CPUs a cgroup version 2 "cpu.max" line allows ("QUOTA PERIOD" or "max PERIOD").
std::optional<double> CgroupCpuQuota(std::string_view cpu_max);

// The tightest CPU quota of the process's control group and its ancestors.
std::optional<double> CpuQuotaOf(const CgroupPaths& paths);

// CPUs in the calling thread's affinity mask; the machine's count when it cannot be read.
int CpusInAffinityMask();

int UsableCpus(const CgroupPaths& paths = {});

}  // namespace velmora
