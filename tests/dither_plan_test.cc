/*
 * Checks when plan_dither builds the folded threshold tables.
 */
#include <gtest/gtest.h>

#include "filter/dither.h"

TEST(DitherPlan, ThresholdsAreFoldedOnlyWhereTheTablesAreSmall) {
  debug_flag = false;
  color_cube cube;
  prepare_dither(4, 5, 9, 5, 8, cube);
  // Power 4 at maxval 255: 4^4 cells × 3 channels × 256 sample values.
  EXPECT_EQ(plan_dither(100, 255, cube, dither_output::index8).folded8.size(), 256u * 3 * 256);
  EXPECT_TRUE(plan_dither(100, 65535, cube, dither_output::index8).folded8.empty());
  EXPECT_TRUE(plan_dither(100, 255, cube, dither_output::pixels).folded8.empty());
}
