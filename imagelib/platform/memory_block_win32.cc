/*
 * Blocks on Windows always come from malloc or calloc, with a 0-byte request raised to 1, and
 * populating does nothing.
 */
#include <cstdlib>

#include "imagelib/platform/memory_block.h"

void block_release::operator()(void* block) const noexcept { std::free(block); }

memory_block allocate_block(std::size_t bytes) {
  return memory_block(std::malloc(bytes == 0 ? 1 : bytes), block_release{});
}

memory_block allocate_zeroed_block(std::size_t bytes) {
  return memory_block(std::calloc(bytes == 0 ? 1 : bytes, 1), block_release{});
}

bool populate_block(void*, std::size_t) { return true; }
