// Linear light: the decoding curve, and the share of thresholds that picks
// the upper of two shades, against a slow statement in long double.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "filter/dither.h"
#include "filter/color/linear_light.h"
#include "tests/test_support.h"

namespace {

long double slow_linear(long double c) {
  return c <= 0.04045L ? c / 12.92L : std::pow((c + 0.055L) / 1.055L, 2.4L);
}

}  // namespace

TEST(LinearLight, DecodesTheSrgbCurve) {
  for (std::uint32_t maxval : {1u, 255u, 1000u, 65535u}) {
    const std::vector<double> levels = linear_levels(maxval);
    ASSERT_EQ(levels.size(), maxval + 1u);
    EXPECT_EQ(levels[0], 0.0);
    EXPECT_EQ(levels[maxval], 1.0);
    for (std::uint32_t v = 0; v <= maxval; v += 1 + maxval / 3000) {
      const long double want = slow_linear(static_cast<long double>(v) / maxval);
      ASSERT_NEAR(levels[v], static_cast<double>(want), 1e-15) << v << " of " << maxval;
      ASSERT_NEAR(srgb_to_linear(static_cast<double>(v) / maxval), levels[v], 1e-15);
    }
  }
  EXPECT_NEAR(srgb_to_linear(0.2), 0.0331047, 1e-7);
}

// Over one matrix tile of a flat sample v, the count of pixels at the upper
// shade is round(D × (lin(v) − lin(s_k)) / (lin(s_k+1) − lin(s_k))) for the
// real cube samples s_k ≤ v < s_k+1.
TEST(LinearLight, TheUpperShadeTakesItsShareOfTheThresholds) {
  struct setting {
    std::uint32_t power, shades, maxval;
  };
  const setting table[] = {{4, 2, 255}, {4, 5, 255}, {2, 9, 255}, {3, 17, 65535},
                           {0, 5, 255}, {5, 300, 1000}, {1, 3, 1}};
  for (const setting& s : table) {
    SCOPED_TRACE("power " + std::to_string(s.power) + " shades " + std::to_string(s.shades) +
                 " maxval " + std::to_string(s.maxval));
    debug_flag = false;
    color_cube cube;
    const std::uint32_t cube_maxval = pm_lcm(s.shades - 1, 1, 1, 255);
    prepare_dither(s.power, s.shades, 2, 2, cube_maxval, cube);
    const std::uint32_t side = matrix_side;
    const std::uint64_t cells = matrix_cells;
    const dither_plan plan = plan_dither(side, s.maxval, cube, dither_output::pixels, true);
    for (std::uint32_t v = 0; v <= s.maxval; v += 1 + s.maxval / 700) {
      // The reference's shades and share.
      std::uint32_t k = 0;
      while (k + 1 < s.shades && std::uint64_t{cube_sample(k + 1, cube_maxval, s.shades)} *
                                         s.maxval <= std::uint64_t{v} * cube_maxval) {
        ++k;
      }
      const std::uint32_t low = cube_sample(k, cube_maxval, s.shades);
      std::uint64_t upper_count = 0;
      std::uint32_t high = low;
      if (k + 1 < s.shades) {
        high = cube_sample(k + 1, cube_maxval, s.shades);
        const long double share =
            (slow_linear(static_cast<long double>(v) / s.maxval) -
             slow_linear(static_cast<long double>(low) / cube_maxval)) /
            (slow_linear(static_cast<long double>(high) / cube_maxval) -
             slow_linear(static_cast<long double>(low) / cube_maxval));
        const long double exact = share * cells;
        // A share within rounding noise of a half step may go either way.
        if (std::fabs(exact - std::floor(exact) - 0.5L) < 1e-9L) continue;
        upper_count = static_cast<std::uint64_t>(std::floor(exact + 0.5L));
      }
      std::uint64_t seen_upper = 0;
      const std::vector<rgb_pixel> flat(side, rgb_pixel{v, v, v});
      std::vector<rgb_pixel> out(side);
      for (std::uint32_t row = 0; row < side; ++row) {
        dither_row(plan, row, 0, flat, out);
        for (const rgb_pixel& p : out) {
          ASSERT_TRUE(p.red == low || p.red == high) << v;
          if (p.red == high && high != low) ++seen_upper;
        }
      }
      ASSERT_EQ(seen_upper, upper_count) << "v " << v;
    }
  }
}
