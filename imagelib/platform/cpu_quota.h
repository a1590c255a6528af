// The CPUs that a control group's CPU quota allows, from the text of its
// files: the quota's time over its period, rounded up, and at least 1.
#pragma once

#include <optional>
#include <string_view>

// cgroup v2's cpu.max, "QUOTA PERIOD" in microseconds ("max" for no
// quota). Nothing for no quota and for text the kernel does not write (a
// zero or missing period, a zero quota, other words).
std::optional<unsigned> cgroup2_cpu_limit(std::string_view cpu_max);

// cgroup v1's cpu.cfs_quota_us ("-1" for no quota) and cpu.cfs_period_us.
// Nothing as above.
std::optional<unsigned> cgroup1_cpu_limit(std::string_view quota, std::string_view period);
