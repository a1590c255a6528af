// Worker threads on Windows: threads of the C runtime, whose stack size
// can be set.
#include "imagelib/platform/worker_pool.h"

#include <process.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "imagelib/memory_policy.h"

struct worker_pool::worker_threads {
  std::vector<HANDLE> all;
};

void worker_pool::worker_threads_free::operator()(worker_threads* threads) const {
  for (HANDLE thread : threads->all) CloseHandle(thread);
  delete threads;
}

namespace {

struct start_of {
  worker_pool* pool;
  unsigned worker;
  void (*serve)(worker_pool*, unsigned);
};

unsigned __stdcall run_worker(void* argument) {
  const start_of start = *static_cast<start_of*>(argument);
  delete static_cast<start_of*>(argument);
  start.serve(start.pool, start.worker);
  return 0;
}

}  // namespace

bool worker_pool::start(unsigned worker) {
  if (!threads) threads.reset(new worker_threads);
  // Room for the thread before it runs, so that a thread once started is
  // always joined.
  threads->all.reserve(threads->all.size() + 1);
  auto* start = new start_of{this, worker, [](worker_pool* pool, unsigned w) { pool->serve(w); }};
  // The size is the stack's reservation of address space; its pages are
  // committed as it grows.
  const std::uintptr_t made =
      _beginthreadex(nullptr, static_cast<unsigned>(memory_policy::worker_stack_bytes), run_worker, start,
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (made == 0) {
    delete start;
    return false;  // fewer workers do the same work
  }
  threads->all.push_back(reinterpret_cast<HANDLE>(made));
  return true;
}

void worker_pool::join_all() {
  if (!threads) return;
  for (HANDLE thread : threads->all) WaitForSingleObject(thread, INFINITE);
}
