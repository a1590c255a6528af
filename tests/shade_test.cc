/*
 * Checks shade_index on hand-worked values, then against reference_shade over a grid of powers,
 * shade counts, maxvals, values and threshold indexes chosen where a value times a shade count
 * passes 32 bits.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "filter/cube/shade.h"
#include "tests/support/reference_dither.h"

TEST(ShadeIndex, WorkedExamples) {
  // With 16 cells, 100 of maxval 255 in 5 shades is expected at index 1 for d up to 6 and at 2
  // above it, while the maxval itself stays at the top index 4 for every d.
  for (std::uint32_t d = 0; d < 16; ++d) {
    EXPECT_EQ(shade_index(100, 5, d, 255, 16), d <= 6 ? 1u : 2u) << d;
    EXPECT_EQ(shade_index(255, 5, d, 255, 16), 4u) << d;
    EXPECT_EQ(shade_index(200, 9, d, 255, 16), d <= 10 ? 6u : 7u) << d;
  }
  for (std::uint32_t d = 0; d < 256; ++d) {
    EXPECT_EQ(shade_index(128, 5, d, 255, 256), d <= 253 ? 2u : 3u) << d;
    EXPECT_EQ(shade_index(1, 5, d, 255, 256), d >= 252 ? 1u : 0u) << d;
  }
}

TEST(ShadeIndex, ExactWhereThirtyTwoBitsWouldOverflow) {
  // Powers up to 15 with shade counts and maxvals that pass 2^32 in v × F.
  const std::uint32_t powers[] = {5, 9, 13, 15};
  const std::uint32_t shades[] = {2, 66, 256, 300, 65536, 4294967295u};
  const std::uint32_t maxvals[] = {1, 255, 1000, 65535};
  for (std::uint32_t power : powers) {
    const std::uint32_t cells = 1u << (2 * power);
    for (std::uint32_t n : shades) {
      for (std::uint32_t m : maxvals) {
        for (std::uint32_t v : {0u, 1u, m / 3, m / 2, m - 1, m}) {
          for (std::uint32_t d : {0u, 1u, cells / 2, cells - 2, cells - 1}) {
            ASSERT_EQ(shade_index(v, n, d, m, cells), reference_shade(v, n, d, m, power))
                << "p " << power << " n " << n << " m " << m << " v " << v << " d " << d;
          }
        }
      }
    }
  }
}
