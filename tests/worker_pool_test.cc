#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "imagelib/platform/worker_pool.h"

TEST(WorkerPool, EveryTaskRunsOnceOnAWorkerOfItsNumber) {
  for (const unsigned threads : {0u, 1u, 2u, 5u}) {
    SCOPED_TRACE(threads);
    worker_pool pool(threads);
    EXPECT_EQ(pool.slots(), threads < 2 ? 1u : threads);
    std::vector<std::atomic<int>> runs(1000);
    std::atomic<bool> numbers_in_range{true};
    // Two groups at once, waited for in turn.
    task_group first(pool), second(pool);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      (i % 2 == 0 ? first : second).run([&, i](unsigned worker) {
        if (worker >= pool.slots()) numbers_in_range = false;
        ++runs[i];
      });
    }
    first.wait();
    second.wait();
    EXPECT_TRUE(numbers_in_range);
    for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i], 1) << i;
  }
}

TEST(WorkerPool, AFaultOfATaskIsThrownByTheWait) {
  for (const unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    worker_pool pool(threads);
    task_group group(pool);
    std::atomic<int> done{0};
    for (int i = 0; i < 20; ++i) {
      group.run([&, i](unsigned) {
        if (i == 7) throw std::runtime_error("task 7");
        ++done;
      });
    }
    EXPECT_THROW(group.wait(), std::runtime_error);
    // The others ran, and the fault is thrown once.
    EXPECT_EQ(done, 19);
    EXPECT_NO_THROW(group.wait());
  }
}

// Background work leaves one worker free while the caller is busy, so
// that work the caller hands on is taken at once; all workers take it
// while the caller waits for it.
TEST(WorkerPool, BackgroundWorkLeavesAWorkerFreeUntilTheCallerWaits) {
  worker_pool pool(3);
  ASSERT_EQ(pool.slots(), 3u);
  std::atomic<int> running{0}, most{0};
  std::atomic<bool> release{false};
  task_group background(pool, true);
  for (int i = 0; i < 3; ++i) {
    background.run([&](unsigned) {
      const int now = ++running;
      for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      while (!release) std::this_thread::yield();
      --running;
    });
  }
  // Two background tasks hold two workers; the third waits for the caller.
  while (most < 2) std::this_thread::yield();
  std::atomic<bool> foreground_ran{false};
  task_group now(pool);
  now.run([&](unsigned) { foreground_ran = true; });
  now.wait();
  EXPECT_TRUE(foreground_ran);
  EXPECT_EQ(most, 2);
  // Waiting lets the third start; once all three run, they are let go.
  std::thread releaser([&] {
    while (most < 3) std::this_thread::yield();
    release = true;
  });
  background.wait();
  releaser.join();
  EXPECT_EQ(most, 3);
}
