// Uninitialised memory blocks for images and tables (see memory_policy.h
// for which blocks are mapped).
#pragma once

#include <cstddef>
#include <memory>

struct block_release {
  std::size_t mapped_bytes = 0;  // 0: the block came from malloc
  void operator()(void* block) const noexcept;
};

using memory_block = std::unique_ptr<void, block_release>;

// A block of at least `bytes` bytes (1 when `bytes` is 0), aligned for any
// object, or an empty one when the memory cannot be had. Its pages are not
// touched: a large block costs address space until it is written.
memory_block allocate_block(std::size_t bytes);

// The same, all zero bytes, without touching its pages where the system
// gives zeroed pages.
memory_block allocate_zeroed_block(std::size_t bytes);

// Asks for `bytes` bytes from `start` (inside one block) to be backed now,
// which is cheaper than a fault per page. False only when the system says
// the memory cannot be had; a system without the call gives true.
bool populate_block(void* start, std::size_t bytes);
