// The usable processors on POSIX systems: on Linux the affinity mask and
// the cgroup's CPU quota, elsewhere the processors online.
#include <algorithm>
#include <thread>

#include "imagelib/platform/platform.h"

#if defined(__linux__)
#include <sched.h>

#include <cerrno>
#include <cstddef>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "imagelib/platform/cpu_quota.h"

namespace {

// The processors of the calling thread's affinity mask, which is the
// process's until it sets its own; its set grows past the default 1024
// processors as the kernel asks; nothing when it cannot be read.
std::optional<unsigned> affinity_cpus() {
  for (int count = CPU_SETSIZE; count <= (1 << 20); count *= 2) {
    cpu_set_t* set = CPU_ALLOC(count);
    if (set == nullptr) return std::nullopt;
    const std::size_t size = CPU_ALLOC_SIZE(count);
    CPU_ZERO_S(size, set);
    const bool read = sched_getaffinity(0, size, set) == 0;
    const int error = errno;
    const int cpus = read ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (read) return cpus > 0 ? std::optional<unsigned>(static_cast<unsigned>(cpus)) : std::nullopt;
    if (error != EINVAL) return std::nullopt;  // EINVAL: a larger set is needed
  }
  return std::nullopt;
}

// A small file of the kernel's whole, or "" when it cannot be read.
std::string file_text(const std::string& path) {
  std::ifstream file(path);
  if (!file) return "";
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The path of this process's cgroup v2 group below the hierarchy's root,
// from the line "0::PATH" of /proc/self/cgroup; "" for the root or none.
std::string cgroup2_path() {
  std::istringstream lines(file_text("/proc/self/cgroup"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("0::", 0) == 0) return line.substr(3) == "/" ? "" : line.substr(3);
  }
  return "";
}

// The fewest CPUs that a quota of the process's group, or of a group above
// it, allows (cgroup v2; else v1's cpu controller at its usual place).
std::optional<unsigned> quota_cpus() {
  const std::string root = "/sys/fs/cgroup";
  std::optional<unsigned> fewest;
  std::string group = cgroup2_path();
  for (;;) {
    const std::optional<unsigned> limit = cgroup2_cpu_limit(file_text(root + group + "/cpu.max"));
    if (limit && (!fewest || *limit < *fewest)) fewest = limit;
    if (group.empty()) break;
    const std::size_t parent = group.rfind('/');
    group.erase(parent == std::string::npos ? 0 : parent);
  }
  if (fewest) return fewest;
  return cgroup1_cpu_limit(file_text(root + "/cpu/cpu.cfs_quota_us"), file_text(root + "/cpu/cpu.cfs_period_us"));
}

}  // namespace

unsigned usable_cpus() {
  const unsigned online = std::thread::hardware_concurrency();
  unsigned cpus = affinity_cpus().value_or(online);
  if (const std::optional<unsigned> quota = quota_cpus()) cpus = cpus == 0 ? *quota : std::min(cpus, *quota);
  return std::max(cpus, 1u);
}

#else

unsigned usable_cpus() { return std::max(std::thread::hardware_concurrency(), 1u); }

#endif
