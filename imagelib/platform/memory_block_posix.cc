#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "imagelib/platform/memory_block.h"
#include "imagelib/memory_policy.h"

using memory_policy::huge_page;

void block_release::operator()(void* block) const noexcept {
  if (mapped_bytes == 0) {
    std::free(block);
  } else {
    munmap(block, mapped_bytes);
  }
}

namespace {

// Mapped pages come zeroed; from malloc, `zeroed` asks calloc.
memory_block allocate(std::size_t bytes, bool zeroed) {
#ifdef CUBEDITHER_PLAIN_BLOCKS
  constexpr bool plain = true;
  // The sanitizer's allocator warns above this; no machine has it anyway.
  if (bytes > (std::size_t{1} << 40)) return memory_block();
#else
  constexpr bool plain = false;
#endif
  if (plain || bytes < memory_policy::mapped_minimum) {
    const std::size_t size = bytes == 0 ? 1 : bytes;
    return memory_block(zeroed ? std::calloc(size, 1) : std::malloc(size), block_release{});
  }
  // Round up to whole huge pages and map one more, so that a 2 MiB-aligned
  // run of the rounded size lies inside; the ends are given back.
  const std::size_t rounded = (bytes + huge_page - 1) & ~(huge_page - 1);
  if (rounded < bytes || rounded + huge_page < rounded) return memory_block();
  void* mapped = mmap(nullptr, rounded + huge_page, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return memory_block();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + huge_page - 1) & ~(huge_page - 1);
  const std::size_t head = aligned - start;
  const std::size_t tail = huge_page - head;
  if (head != 0) munmap(mapped, head);
  if (tail != 0) munmap(reinterpret_cast<void*>(aligned + rounded), tail);
  void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(block, rounded, MADV_HUGEPAGE);  // advice only: failure is harmless
#endif
  return memory_block(block, block_release{rounded});
}

}  // namespace

memory_block allocate_block(std::size_t bytes) { return allocate(bytes, false); }

memory_block allocate_zeroed_block(std::size_t bytes) { return allocate(bytes, true); }

bool populate_block([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE) && !defined(CUBEDITHER_PLAIN_BLOCKS)
  // Only mapped blocks are page-aligned; the call needs an aligned start.
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  if (address % huge_page != 0 || bytes == 0) return true;
  if (madvise(start, bytes, MADV_POPULATE_WRITE) != 0) {
    // Older kernels refuse the advice (EINVAL); that is no fault.
    return errno != ENOMEM && errno != EFAULT;
  }
#endif
  return true;
}
