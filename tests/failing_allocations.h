// Allocations by operator new that fail on purpose, to show what the code
// does when it cannot have memory: while a failing_allocations object
// lives, every allocation of at least its `bytes` throws std::bad_alloc.
#pragma once

#include <cstddef>

class failing_allocations {
 public:
  explicit failing_allocations(std::size_t bytes);
  ~failing_allocations();
  failing_allocations(const failing_allocations&) = delete;
  failing_allocations& operator=(const failing_allocations&) = delete;
};
