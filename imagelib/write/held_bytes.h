// Bytes kept in memory until they can be written: blocks that grow with the
// data that arrives (see memory_policy.h), never with what a header claims.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "imagelib/platform/memory_block.h"

class held_bytes {
 public:
  // Room for `count` contiguous bytes after those held (count at most the
  // largest block), aligned as the count is: a multiple of 2 bytes starts
  // at an even address when every count so far has been even. Null when
  // the memory cannot be had. The room is backed before it is given, so a
  // write into it cannot fail.
  unsigned char* room(std::size_t count);

  // Keeps `count` bytes of the room that room() gave.
  void keep(std::size_t count) { blocks.back().used += count; }

  // The bytes held, block by block, in the order they were kept.
  template <class Visit>
  void for_each(Visit visit) const {
    for (const block& b : blocks) {
      visit(std::span<const unsigned char>(static_cast<const unsigned char*>(b.memory.get()), b.used));
    }
  }

  std::size_t size() const;

 private:
  struct block {
    memory_block memory;
    std::size_t capacity = 0;
    std::size_t used = 0;
    std::size_t populated = 0;
  };
  std::vector<block> blocks;
};
