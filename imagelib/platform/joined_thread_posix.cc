// The stage thread on POSIX systems: a pthread, whose stack size can be set.
#include <pthread.h>

#include "imagelib/memory_policy.h"
#include "imagelib/platform/joined_thread.h"

#include <memory>
#include <utility>

struct joined_thread::platform_handle {
  pthread_t thread;
};

void joined_thread::platform_handle_free::operator()(platform_handle* handle) const { delete handle; }

namespace {

void* run_work(void* argument) {
  (*static_cast<std::function<void()>*>(argument))();
  return nullptr;
}

}  // namespace

// The handle is kept only once pthread_create succeeds, so running() stays false after any failure
// and join() then does nothing; if the stack size is refused, the attributes keep the default
// size.
joined_thread::joined_thread(std::function<void()> work) : work(std::move(work)) {
  auto made = std::make_unique<platform_handle>();
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  pthread_attr_setstacksize(&attributes, memory_policy::worker_stack_bytes);
  // The thread gets the member's address, not the argument's, so the callable lives as long as
  // this object, whose destructor joins first.
  const bool started = pthread_create(&made->thread, &attributes, run_work, &this->work) == 0;
  pthread_attr_destroy(&attributes);
  if (started) handle.reset(made.release());
}

void joined_thread::join() {
  if (!handle) return;
  pthread_join(handle->thread, nullptr);
  handle.reset();
}
