// The work queue and the task groups, the same on every platform; the
// threads are started in worker_pool_posix.cc and worker_pool_win32.cc.
#include "imagelib/platform/worker_pool.h"

#include "imagelib/platform/platform.h"

worker_pool::worker_pool(unsigned count) {
  if (count < 2) return;
  for (unsigned i = 0; i < count && start(i); ++i) ++started;
}

worker_pool::~worker_pool() {
  {
    std::lock_guard<std::mutex> hold(lock);
    stopping = true;
  }
  wake.notify_all();
  join_all();
}

void worker_pool::push(task t, bool in_background) {
  {
    std::lock_guard<std::mutex> hold(lock);
    (in_background ? background : queue).push_back(std::move(t));
  }
  wake.notify_one();
}

// Background work takes all workers but one while the caller is busy
// (reading and decoding the input, which the whole run waits for), so
// that it keeps a core to itself; all of them while it waits.
bool worker_pool::may_take_background() const {
  return background_waiters > 0 || background_running + 1 < started || started == 1;
}

void worker_pool::serve(unsigned worker) {
  for (;;) {
    task t;
    bool from_background = false;
    {
      std::unique_lock<std::mutex> hold(lock);
      wake.wait(hold, [this] {
        return !queue.empty() || (!background.empty() && may_take_background()) ||
               (stopping && background.empty());
      });
      if (!queue.empty()) {
        t = std::move(queue.front());
        queue.pop_front();
      } else if (!background.empty()) {
        t = std::move(background.front());
        background.pop_front();
        from_background = true;
        ++background_running;
      } else {
        return;
      }
    }
    std::exception_ptr fault;
    try {
      t.work(worker);
    } catch (...) {
      fault = std::current_exception();
    }
    if (from_background) {
      {
        std::lock_guard<std::mutex> hold(lock);
        --background_running;
      }
      wake.notify_all();
    }
    t.group->finished(fault);
  }
}

void worker_pool::count_waiter(int change) {
  {
    std::lock_guard<std::mutex> hold(lock);
    background_waiters = static_cast<unsigned>(static_cast<int>(background_waiters) + change);
  }
  if (change > 0) wake.notify_all();
}

task_group::~task_group() { wait_quietly(); }

void task_group::run(std::function<void(unsigned)> work) {
  if (pool.started == 0) {
    try {
      work(0);
    } catch (...) {
      if (!first_fault) first_fault = std::current_exception();
    }
    return;
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    ++pending;
  }
  try {
    pool.push({std::move(work), this}, in_background);
  } catch (...) {
    // Not queued: nothing will finish it, and the group must not wait for it.
    std::lock_guard<std::mutex> hold(lock);
    --pending;
    throw;
  }
}

void task_group::finished(std::exception_ptr fault) {
  std::lock_guard<std::mutex> hold(lock);
  if (fault && !first_fault) first_fault = fault;
  if (--pending == 0) done.notify_all();
}

void task_group::wait_quietly() {
  if (in_background && pool.started != 0) pool.count_waiter(1);
  {
    std::unique_lock<std::mutex> hold(lock);
    done.wait(hold, [this] { return pending == 0; });
  }
  if (in_background && pool.started != 0) pool.count_waiter(-1);
}

void task_group::wait() {
  wait_quietly();
  if (first_fault) {
    std::exception_ptr fault = first_fault;
    first_fault = nullptr;
    std::rethrow_exception(fault);
  }
}

unsigned default_threads() {
  // One worker is no pool (the caller does the work); on two processors
  // two workers beside the reader took 0.67 of one thread's time for PNG
  // and JPEG to PNG, and a pool of one worker, tried, 1.25 and 1.45 of
  // two's.
  const unsigned cpus = usable_cpus();
  return cpus <= 2 ? cpus : cpus - 1;
}
