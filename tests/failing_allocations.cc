// The unit tests' operator new and delete, over malloc and free, in a file
// of their own so that the compiler pairs them as the library does.
#include "tests/failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {

// 0: no allocation fails.
std::size_t failing_from = 0;

}  // namespace

failing_allocations::failing_allocations(std::size_t bytes) { failing_from = bytes; }
failing_allocations::~failing_allocations() { failing_from = 0; }

#ifndef CUBEDITHER_KEEPS_OPERATOR_NEW

void* operator new(std::size_t size) {
  if (failing_from != 0 && size >= failing_from) throw std::bad_alloc();
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

// The form that returns null, over the same malloc, so that every block
// the deletes above free came from malloc (the standard library's
// temporary buffers use it).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (failing_from != 0 && size >= failing_from) return nullptr;
  return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }

#endif
