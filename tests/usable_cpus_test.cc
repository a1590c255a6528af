// The processors a run counts as its own: the CPU quota's files as the
// kernel writes them (and as it does not), and the affinity mask.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "imagelib/platform/cpu_quota.h"
#include "imagelib/platform/platform.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

struct quota_case {
  const char* text;
  std::optional<unsigned> cpus;
};

}  // namespace

TEST(CpuQuota, Cgroup2CpuMaxGivesTheQuotaOverThePeriodRoundedUp) {
  const quota_case cases[] = {
      {"max 100000\n", std::nullopt},
      {"max\n", std::nullopt},
      {"200000 100000\n", 2u},
      {"150000 100000\n", 2u},   // one and a half CPUs' time: two are used
      {"100001 100000\n", 2u},
      {"50000 100000\n", 1u},    // less than one CPU: still one
      {"1000 100000", 1u},       // no newline
      {"400000 100000", 4u},
      {"18446744073709551615 1\n", 4294967295u},  // more than unsigned holds
      {"18446744073709551616 1\n", std::nullopt}, // more than 64 bits
      {"100000 0\n", std::nullopt},  // zero period
      {"0 100000\n", std::nullopt},  // zero quota, which the kernel never writes
      {"100000\n", std::nullopt},    // no period
      {"100000 \n", std::nullopt},
      {"-1 100000\n", std::nullopt},
      {"100000  100000\n", std::nullopt},
      {"100000 100000 7\n", std::nullopt},
      {"100000 100000\n\n", std::nullopt},
      {"1e5 100000\n", std::nullopt},
      {" 100000 100000\n", std::nullopt},
      {"", std::nullopt},  // no file
  };
  for (const quota_case& c : cases) EXPECT_EQ(cgroup2_cpu_limit(c.text), c.cpus) << '"' << c.text << '"';
}

TEST(CpuQuota, Cgroup1QuotaAndPeriodFilesGiveTheSame) {
  struct v1_case {
    const char* quota;
    const char* period;
    std::optional<unsigned> cpus;
  };
  const v1_case cases[] = {
      {"-1\n", "100000\n", std::nullopt},  // no quota
      {"300000\n", "100000\n", 3u},
      {"250000\n", "100000\n", 3u},
      {"20000\n", "100000\n", 1u},
      {"300000", "100000", 3u},
      {"300000\n", "0\n", std::nullopt},
      {"300000\n", "", std::nullopt},  // one file missing
      {"", "100000\n", std::nullopt},
      {"3e5\n", "100000\n", std::nullopt},
      {"300000 1\n", "100000\n", std::nullopt},
  };
  for (const v1_case& c : cases) {
    EXPECT_EQ(cgroup1_cpu_limit(c.quota, c.period), c.cpus) << '"' << c.quota << "\" \"" << c.period << '"';
  }
}

TEST(UsableCpus, AtLeastOneAndNoMoreThanAreOnline) {
  const unsigned cpus = usable_cpus();
  EXPECT_GE(cpus, 1u);
  const unsigned online = std::thread::hardware_concurrency();
  if (online != 0) {
    EXPECT_LE(cpus, online);
  }
}

#if defined(__linux__)
TEST(UsableCpus, AThreadHeldToOneProcessorCountsOne) {
  // On a thread of its own, whose mask is then its own.
  std::optional<unsigned> counted;
  bool pinned = false;
  std::thread([&] {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) return;
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &mask)) ++first;
    if (first == CPU_SETSIZE) return;
    CPU_ZERO(&mask);
    CPU_SET(first, &mask);
    pinned = sched_setaffinity(0, sizeof mask, &mask) == 0;
    if (pinned) counted = usable_cpus();
  }).join();
  if (!pinned) GTEST_SKIP() << "the affinity mask cannot be set here";
  EXPECT_EQ(counted, 1u);
}
#endif
