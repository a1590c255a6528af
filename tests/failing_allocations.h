// Allocations by operator new that fail on purpose, to show what the code
// does when it cannot have memory: while a failing_allocations object
// lives, every allocation of at least its `bytes` throws std::bad_alloc.
#pragma once

#include <cstddef>

// ThreadSanitizer's runtime, linked statically, defines operator new and
// delete itself: there they are not replaced, and nothing fails.
#if defined(__SANITIZE_THREAD__)
#define CUBEDITHER_KEEPS_OPERATOR_NEW 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CUBEDITHER_KEEPS_OPERATOR_NEW 1
#endif
#endif

class failing_allocations {
 public:
#ifdef CUBEDITHER_KEEPS_OPERATOR_NEW
  static constexpr bool available = false;
#else
  static constexpr bool available = true;
#endif

  explicit failing_allocations(std::size_t bytes);
  ~failing_allocations();
  failing_allocations(const failing_allocations&) = delete;
  failing_allocations& operator=(const failing_allocations&) = delete;
};
