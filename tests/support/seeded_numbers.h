// A deterministic stream of numbers, and palettes drawn from it, for tests
// that need many varied colours and points, the same on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "filter/palette/nearest_color.h"

struct lcg {
  std::uint64_t state;
  std::uint32_t next(std::uint32_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>((state >> 33) % bound);
  }
};

// `count` working colours, each channel below `spread`.
inline std::vector<working_color> random_colors(std::size_t count, std::uint64_t seed,
                                                std::int32_t spread = working_top + 1) {
  lcg random{seed};
  std::vector<working_color> colors(count);
  for (working_color& c : colors) {
    c = {static_cast<std::int32_t>(random.next(spread)),
         static_cast<std::int32_t>(random.next(spread)),
         static_cast<std::int32_t>(random.next(spread))};
  }
  return colors;
}
