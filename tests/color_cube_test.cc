/*
 * Builds colour cubes from a shade count per channel and checks their entries, their indexes,
 * their per-channel samples and the reports for bad counts. Red changes slowest and blue fastest,
 * as the two-shade cube shows, and cube_index finds an entry from three shade numbers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "filter/dither.h"
#include "tests/test_support.h"

TEST(ColorCube, TwoShadesRunFromBlackToWhite) {
  const color_cube cube = build_color_cube(2, 2, 2, 1);
  const std::vector<rgb_pixel> expected = {
      {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1},
      {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1},
  };
  EXPECT_EQ(std::vector<rgb_pixel>(cube.entries.begin(), cube.entries.end()), expected);
}

TEST(ColorCube, DefaultCubeHoldsEvenlySpacedShades) {
  const color_cube cube = build_color_cube(5, 9, 5, 8);
  ASSERT_EQ(cube.entries.size(), 225u);
  // (2 × 9 + 4) × 5 + 2 = 112, the centre of 225 entries; its shades are 2 of 5, 4 of 9 and 2 of
  // 5, and at maxval 8 each gives 2 × 8 / 4 = 4 × 8 / 8 = 4.
  EXPECT_EQ(cube_index(cube, 2, 4, 2), 112u);
  EXPECT_EQ(cube.entries[112], (rgb_pixel{4, 4, 4}));  // the middle grey
  EXPECT_EQ(cube.entries[0], (rgb_pixel{0, 0, 0}));
  EXPECT_EQ(cube.entries[224], (rgb_pixel{8, 8, 8}));
  EXPECT_EQ(cube.entries[cube_index(cube, 1, 3, 4)], (rgb_pixel{2, 3, 8}));
}

TEST(ColorCube, SamplesThatDoNotDivideEvenlyAreTruncated) {
  // lcm(3, 3, 3) = 3 with a cube maxval of 255 would be exact; 7 shades of
  // a maxval of 8 are not: ⌊k × 8 / 6⌋.
  const color_cube cube = build_color_cube(7, 2, 2, 8);
  std::vector<std::uint32_t> reds;
  for (std::uint32_t k = 0; k < 7; ++k) reds.push_back(cube.entries[cube_index(cube, k, 0, 0)].red);
  EXPECT_EQ(reds, (std::vector<std::uint32_t>{0, 1, 2, 4, 5, 6, 8}));
}

TEST(ColorCube, ShadeCountsAreCheckedRedFirst) {
  struct row {
    std::uint32_t red, green, blue;
    const char* report;
  };
  const row table[] = {
      {1, 9, 5, "cubedither: too few shades for red, minimum of 2"},
      {0, 0, 0, "cubedither: too few shades for red, minimum of 2"},
      {5, 1, 0, "cubedither: too few shades for green, minimum of 2"},
      {5, 9, 1, "cubedither: too few shades for blue, minimum of 2"},
      {5, 9, 0, "cubedither: too few shades for blue, minimum of 2"},
      {65536, 65536, 65536,
       "cubedither: Unable to allocate space for the color lookup table "
       "(65536 by 65536 by 65536 pixels)."},
      {4294967295u, 3000000000u, 2,
       "cubedither: Unable to allocate space for the color lookup table "
       "(-1 by -1294967296 by 2 pixels)."},
  };
  for (const row& r : table) {
    // Red is checked before green and green before blue, so a row with several bad counts reports
    // the first of them. The last row expects counts past 2^31 to be printed as signed 32-bit
    // values, so 3000000000 shows as -1294967296.
    EXPECT_EQ(report_of([&] { build_color_cube(r.red, r.green, r.blue, 255); }), r.report);
  }
}

TEST(ColorCube, ChannelsOfManyShadesKeepExactSamples) {
  // k × 255 passes 32 bits from k = 16843010 on.
  const std::uint32_t shades = 4000000001u;
  EXPECT_EQ(cube_sample(shades - 1, 255, shades), 255u);
  // 2000000000 × 255 / 4000000000 is 127.5, truncated to 127; the product 510000000000 does not
  // fit in 32 bits.
  EXPECT_EQ(cube_sample(2000000000u, 255, shades), 127u);
  EXPECT_EQ(cube_sample(16843010u, 255, 16843011u), 255u);
  EXPECT_EQ(cube_sample(3, 8, 5), 6u);
}
