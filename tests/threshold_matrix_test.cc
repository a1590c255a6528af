/*
 * Checks the threshold matrix that build_threshold_matrix makes from the global dither_power. The
 * tests cover the exact small matrices, chosen cells at power 4, how the rows are laid out behind
 * their pointers, and that each power up to 10 holds every value once, as reference_threshold
 * gives it. They also check the order and text of prepare_dither's reports and of the
 * out-of-memory report. Each test sets the globals itself, so it does not depend on the tests run
 * before it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "filter/dither.h"
#include "tests/support/reference_dither.h"
#include "tests/test_support.h"

namespace {

// Rebuilds the matrix for `power` with debug_flag cleared, then copies each row of the global
// table into a vector. matrix_side and matrix_cells are left set for the caller to check.
std::vector<std::vector<std::uint32_t>> matrix_of(std::uint32_t power) {
  dither_power = power;
  debug_flag = false;
  build_threshold_matrix();
  std::vector<std::vector<std::uint32_t>> cells(matrix_side);
  for (std::uint32_t y = 0; y < matrix_side; ++y) {
    cells[y].assign(threshold_matrix[y], threshold_matrix[y] + matrix_side);
  }
  return cells;
}

using matrix = std::vector<std::vector<std::uint32_t>>;

}  // namespace

TEST(ThresholdMatrix, SmallPowers) {
  EXPECT_EQ(matrix_of(0), (matrix{{0}}));
  // These globals are read after matrix_of(0) has set them.
  EXPECT_EQ(matrix_side, 1u);
  EXPECT_EQ(matrix_cells, 1u);
  EXPECT_EQ(matrix_of(1), (matrix{{0, 2}, {3, 1}}));
  EXPECT_EQ(matrix_of(2), (matrix{{0, 8, 2, 10},
                                  {12, 4, 14, 6},
                                  {3, 11, 1, 9},
                                  {15, 7, 13, 5}}));
  EXPECT_EQ(matrix_side, 4u);
  EXPECT_EQ(matrix_cells, 16u);
}

TEST(ThresholdMatrix, DefaultPowerCells) {
  const matrix m = matrix_of(4);
  EXPECT_EQ(m[0][0], 0u);
  // At power 4 the side is 16. The values 1, 2 and 3 fall at the half-side offsets (8, 8), (0, 8)
  // and (8, 0), the same places as in the 2 by 2 pattern {0, 2}, {3, 1}.
  EXPECT_EQ(m[8][8], 1u);
  EXPECT_EQ(m[0][8], 2u);
  EXPECT_EQ(m[8][0], 3u);
  EXPECT_EQ(m[15][0], 255u);
  EXPECT_EQ(m[0][15], 170u);
}

TEST(ThresholdMatrix, RowsLieInOneBlockAfterTheirReferences) {
  matrix_of(3);
  // The row pointers come first, and the cells follow right after them. At power 3 there are eight
  // pointers, so the first cell sits just past threshold_matrix + 8, and row y starts 8 * y cells
  // after it.
  const auto* first_cell = reinterpret_cast<const std::uint32_t*>(threshold_matrix + 8);
  for (std::uint32_t y = 0; y < 8; ++y) EXPECT_EQ(threshold_matrix[y], first_cell + 8 * y);
}

// Every value once, and every cell as the digit formula gives it.
TEST(ThresholdMatrix, EveryValueOnceAndAsTheFormulaGivesIt) {
  for (std::uint32_t power = 0; power <= 10; ++power) {
    SCOPED_TRACE(power);
    matrix_of(power);
    std::vector<bool> seen(matrix_cells, false);
    for (std::uint32_t y = 0; y < matrix_side; ++y) {
      for (std::uint32_t x = 0; x < matrix_side; ++x) {
        const std::uint32_t v = threshold_matrix[y][x];
        ASSERT_LT(v, matrix_cells);
        ASSERT_FALSE(seen[v]) << v;
        seen[v] = true;
        // Above power 7, only columns that are multiples of 61 are compared with the reference.
        // The check that each value appears once still covers every cell.
        if (power <= 7 || (x % 61 == 0)) {
          ASSERT_EQ(v, reference_threshold(power, y, x)) << y << " " << x;
        }
      }
    }
  }
}

TEST(ThresholdMatrix, PowerIsCheckedAfterTheCube) {
  color_cube cube;
  EXPECT_EQ(report_of([&] { prepare_dither(16, 5, 9, 5, 8, cube); }),
            "cubedither: Dithering matrix power 16 is too large.  Must be <= 15");
  // 4294967295 is reported as -1, so the message prints the power as a signed number.
  EXPECT_EQ(report_of([&] { prepare_dither(4294967295u, 5, 9, 5, 8, cube); }),
            "cubedither: Dithering matrix power -1 is too large.  Must be <= 15");
  // A bad shade count, or a cube that cannot be had, is reported first.
  EXPECT_EQ(report_of([&] { prepare_dither(16, 5, 1, 5, 8, cube); }),
            "cubedither: too few shades for green, minimum of 2");
  // The power of 16 is too large in these two cases as well, yet the fault in the shades or the
  // table is what gets reported.
  EXPECT_EQ(report_of([&] { prepare_dither(16, 65536, 65536, 65536, 255, cube); }),
            "cubedither: Unable to allocate space for the color lookup table "
            "(65536 by 65536 by 65536 pixels).");
}

TEST(ThresholdMatrix, LargestPowerOnA32BitBuildCannotBeAllocated) {
  // A 64-bit build skips this test; on a 32-bit build the allocation size below cannot be had.
  if (sizeof(void*) != 4) GTEST_SKIP() << "64-bit builds can allocate it";
  dither_power = 15;
  // 2^15 references and 2^30 cells of four bytes: 2^32 + 2^17.
  EXPECT_EQ(report_of([] { build_threshold_matrix(); }),
            "cubedither: Out of memory.  Cannot allocate 4295098368 bytes for "
            "dithering matrix.");
}
