// The stage thread on Windows: a thread of the C runtime, whose stack size
// can be set.
#include <process.h>
#include <windows.h>

#include <cstdint>

#include "imagelib/memory_policy.h"
#include "imagelib/platform/joined_thread.h"

#include <memory>
#include <utility>

struct joined_thread::platform_handle {
  HANDLE thread;
};

void joined_thread::platform_handle_free::operator()(platform_handle* handle) const {
  CloseHandle(handle->thread);
  delete handle;
}

namespace {

unsigned __stdcall run_work(void* argument) {
  (*static_cast<std::function<void()>*>(argument))();
  return 0;
}

}  // namespace

joined_thread::joined_thread(std::function<void()> work) : work(std::move(work)) {
  // The size is the stack's reservation of address space; its pages are
  // committed as it grows.
  const std::uintptr_t made =
      _beginthreadex(nullptr, static_cast<unsigned>(memory_policy::worker_stack_bytes), run_work, &this->work,
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (made != 0) handle.reset(new platform_handle{reinterpret_cast<HANDLE>(made)});
}

void joined_thread::join() {
  if (!handle) return;
  WaitForSingleObject(handle->thread, INFINITE);
  handle.reset();
}
