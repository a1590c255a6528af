// One thread of the platform's own, for a stage that runs beside the
// caller's thread for as long as the object lives: never detached, joined
// by join() or, at the latest, by the destructor.
#pragma once

#include <functional>
#include <memory>

class joined_thread {
 public:
  // Runs `work` on a new thread with a stack of
  // memory_policy::worker_stack_bytes; running() is false when none can be
  // started, and `work` is then not run. `work` must not throw.
  explicit joined_thread(std::function<void()> work);
  ~joined_thread() { join(); }
  joined_thread(const joined_thread&) = delete;
  joined_thread& operator=(const joined_thread&) = delete;

  bool running() const { return handle != nullptr; }

  // Waits for the thread to end; nothing when it has ended or never ran.
  void join();

  struct platform_handle;

 private:
  std::function<void()> work;
  struct platform_handle_free {
    void operator()(platform_handle* handle) const;
  };
  std::unique_ptr<platform_handle, platform_handle_free> handle;
};
