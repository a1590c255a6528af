// Worker threads on POSIX systems: pthreads, whose stack size can be set.
#include "imagelib/platform/worker_pool.h"

#include <pthread.h>

#include <vector>

#include "imagelib/memory_policy.h"

struct worker_pool::worker_threads {
  std::vector<pthread_t> all;
};

void worker_pool::worker_threads_free::operator()(worker_threads* threads) const { delete threads; }

namespace {

struct start_of {
  worker_pool* pool;
  unsigned worker;
  void (*serve)(worker_pool*, unsigned);
};

void* run_worker(void* argument) {
  const start_of start = *static_cast<start_of*>(argument);
  delete static_cast<start_of*>(argument);
  start.serve(start.pool, start.worker);
  return nullptr;
}

}  // namespace

bool worker_pool::start(unsigned worker) {
  if (!threads) threads.reset(new worker_threads);
  // Room for the thread before it runs, so that a thread once started is
  // always joined.
  threads->all.reserve(threads->all.size() + 1);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, memory_policy::worker_stack_bytes);
  auto* start = new start_of{this, worker, [](worker_pool* pool, unsigned w) { pool->serve(w); }};
  pthread_t thread;
  const bool made = pthread_create(&thread, &attributes, run_worker, start) == 0;
  pthread_attr_destroy(&attributes);
  if (!made) {
    delete start;
    return false;  // fewer workers do the same work
  }
  threads->all.push_back(thread);
  return true;
}

void worker_pool::join_all() {
  if (!threads) return;
  for (pthread_t thread : threads->all) pthread_join(thread, nullptr);
}
