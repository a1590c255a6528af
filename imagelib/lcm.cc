#include <numeric>

#include "imagelib/vorlix.h"

std::uint32_t pm_lcm(std::uint32_t x, std::uint32_t y, std::uint32_t z,
                     std::uint32_t limit) {
  if (x == 0 || y == 0 || z == 0) return limit;
  // Two 32-bit factors cannot overflow 64 bits, and every partial multiple
  // above the limit ends the search.
  std::uint64_t multiple = std::lcm(std::uint64_t{x}, std::uint64_t{y});
  if (multiple > limit) return limit;
  multiple = std::lcm(multiple, std::uint64_t{z});
  if (multiple > limit) return limit;
  return static_cast<std::uint32_t>(multiple);
}
