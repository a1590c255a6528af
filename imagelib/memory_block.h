// Uninitialised memory blocks for images and tables. Large blocks are
// mapped 2 MiB-aligned and advised for transparent huge pages: first touch
// of fresh pages, not arithmetic, dominates the cost of a large image.
#pragma once

#include <cstddef>
#include <memory>

struct block_release {
  std::size_t mapped_bytes = 0;  // 0: the block came from malloc
  void operator()(void* block) const noexcept;
};

using memory_block = std::unique_ptr<void, block_release>;

// A block of at least `bytes` bytes (1 when `bytes` is 0), aligned for any
// object, or an empty one when the memory cannot be had.
memory_block allocate_block(std::size_t bytes);
