// A fixed set of worker threads for a run's pixel work. Work never changes
// what is written: every task writes only its own part of the output, so
// the bytes are the same whatever the number of workers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class task_group;

class worker_pool {
 public:
  // `threads` workers; with fewer than 2, or when no thread can be
  // started, every task runs in the caller as it is given.
  explicit worker_pool(unsigned threads);
  ~worker_pool();
  worker_pool(const worker_pool&) = delete;
  worker_pool& operator=(const worker_pool&) = delete;

  // The worker numbers a task may be given: 0 to slots() − 1. A worker runs
  // one task at a time, so state kept by worker number is never shared.
  unsigned slots() const { return started == 0 ? 1 : started; }

 private:
  friend class task_group;
  struct task {
    std::function<void(unsigned)> work;
    task_group* group;
  };
  void serve(unsigned worker);
  bool may_take_background() const;
  void count_waiter(int change);
  void push(task t, bool in_background);
  // Starts worker `worker`'s thread, with a stack of
  // memory_policy::worker_stack_bytes, which std::thread cannot set; false
  // when none can be started. By platform: worker_pool_posix.cc,
  // worker_pool_win32.cc.
  bool start(unsigned worker);
  // Waits for every started thread to end.
  void join_all();

  std::mutex lock;
  std::condition_variable wake;
  std::deque<task> queue;       // taken first: work that a reader waits for
  std::deque<task> background;  // taken when the queue is empty
  bool stopping = false;
  unsigned started = 0;
  unsigned background_running = 0;  // workers on background tasks
  unsigned background_waiters = 0;  // callers waiting for background groups
  // The started threads, as the platform holds them.
  struct worker_threads;
  struct worker_threads_free {
    void operator()(worker_threads* threads) const;
  };
  std::unique_ptr<worker_threads, worker_threads_free> threads;
};

// Tasks that are waited for together. The first exception a task throws is
// kept and thrown again by wait(). A group `in_background` gets workers only
// when no other task waits, so that work the run waits for (dithering the
// batch the reader hands on) never queues behind it (compression).
class task_group {
 public:
  explicit task_group(worker_pool& pool, bool in_background = false)
      : pool(pool), in_background(in_background) {}
  ~task_group();
  task_group(const task_group&) = delete;
  task_group& operator=(const task_group&) = delete;

  // Runs `work(worker)` on the pool.
  void run(std::function<void(unsigned worker)> work);

  // Waits for every task given so far.
  void wait();

 private:
  friend class worker_pool;
  void finished(std::exception_ptr fault);
  void wait_quietly();

  worker_pool& pool;
  bool in_background;
  std::mutex lock;
  std::condition_variable done;
  std::size_t pending = 0;
  std::exception_ptr first_fault;
};

// The workers a run uses by default: one for each usable processor but the
// one the reader keeps, from three processors on; 2 on two, 1 (no workers)
// on one.
unsigned default_threads();

// More threads than this are taken as this many.
inline constexpr unsigned largest_threads = 64;
