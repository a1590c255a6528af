#include "imagelib/write/held_bytes.h"

#include <algorithm>
#include <new>

#include "imagelib/memory_policy.h"

using memory_policy::held_populate_bytes;

unsigned char* held_bytes::room(std::size_t count) {
  if (blocks.empty() || blocks.back().capacity - blocks.back().used < count) {
    // The tail of a full block, less than one request, stays unused.
    const std::size_t capacity =
        blocks.empty() ? memory_policy::held_first_bytes
                       : std::min(2 * blocks.back().capacity, memory_policy::held_largest_bytes);
    block fresh;
    fresh.memory = allocate_block(std::max(capacity, count));
    if (!fresh.memory) return nullptr;
    fresh.capacity = std::max(capacity, count);
    try {
      blocks.push_back(std::move(fresh));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  block& last = blocks.back();
  auto* base = static_cast<unsigned char*>(last.memory.get());
  // Faulted in a bounded step at a time, just ahead of the data.
  while (last.populated < last.used + count) {
    const std::size_t step = std::min(held_populate_bytes, last.capacity - last.populated);
    if (!populate_block(base + last.populated, step)) return nullptr;
    last.populated += step;
  }
  return base + last.used;
}

std::size_t held_bytes::size() const {
  std::size_t total = 0;
  for (const block& b : blocks) total += b.used;
  return total;
}
