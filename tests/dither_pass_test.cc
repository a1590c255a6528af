/*
 * Drives the whole-image pass: run_pass builds a cube with prepare_dither, allocates an output
 * raster of the input's size, runs dither_pass and hands back the cube and output together. The
 * tests check the black and maxval corners, power zero against a plain floor rule, which matrix
 * cell each pixel's threshold comes from (recovered from outputs alone by observed_thresholds),
 * and byte-for-byte agreement with the reference PPM renderer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "filter/dither.h"
#include "tests/support/reference_dither.h"
#include "tests/support/test_image.h"
#include "tests/test_support.h"

namespace {

// The callback gets (row, column), so lambdas that ignore the row take it as their first argument.
image_rows make_image(std::uint32_t cols, std::uint32_t rows,
                      const std::function<rgb_pixel(std::uint32_t, std::uint32_t)>& pixel) {
  image_rows image = pm_allocarray(cols, rows, sizeof(rgb_pixel));
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) image[r][c] = pixel(r, c);
  }
  return image;
}

struct dithered {
  color_cube cube;
  image_rows out;
};

dithered run_pass(std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
                  const image_rows& in, std::uint32_t power, std::uint32_t red,
                  std::uint32_t green, std::uint32_t blue) {
  debug_flag = false;
  dithered result;
  // For 5, 9, 5 shades this comes to 8, the top sample the maxval test expects, so red and blue
  // step by 2 and green by 1.
  const std::uint32_t cube_maxval = pm_lcm(red - 1, green - 1, blue - 1, 255);
  prepare_dither(power, red, green, blue, cube_maxval, result.cube);
  result.out = pm_allocarray(cols, rows, sizeof(rgb_pixel));
  dither_pass(cols, rows, maxval, result.cube, in, result.out);
  return result;
}

// The threshold the pass used at each pixel. With two shades and an input
// maxval of D + 1, a sample v takes shade 1 exactly when v + d ≥ D, so the
// smallest such v tells d.
std::vector<std::vector<std::uint32_t>> observed_thresholds(
    std::uint32_t cols, std::uint32_t rows, std::uint32_t power) {
  // 4^power cells, the matrix's size; left as the initial value, it also marks a pixel that never
  // reached shade 1.
  const std::uint32_t cells = 1u << (2 * power);
  std::vector<std::vector<std::uint32_t>> seen(rows, std::vector<std::uint32_t>(cols, cells));
  // Descending, so the last value to turn a pixel on is the smallest: for power 1 (D = 4, maxval
  // 5) a pixel with d = 3 first shows shade 1 at v = 1 and records 4 − 1 = 3.
  for (std::uint32_t v = cells; v >= 1; --v) {
    const image_rows in = make_image(cols, rows, [v](auto, auto) { return rgb_pixel{v, v, v}; });
    const dithered result = run_pass(cols, rows, cells + 1, in, power, 2, 2, 2);
    for (std::uint32_t r = 0; r < rows; ++r) {
      for (std::uint32_t c = 0; c < cols; ++c) {
        if (result.out[r][c].red == 1) seen[r][c] = cells - v;
      }
    }
  }
  return seen;
}

using grid = std::vector<std::vector<std::uint32_t>>;

}  // namespace

TEST(DitherPass, BlackAndMaxvalKeepTheirCornersOfTheCube) {
  // Across three maxvals, including 1, the extremes must land on the cube's corners whatever the
  // threshold.
  for (std::uint32_t maxval : {1u, 255u, 65535u}) {
    const image_rows black = make_image(19, 18, [](auto, auto) { return rgb_pixel{0, 0, 0}; });
    const image_rows full =
        make_image(19, 18, [maxval](auto, auto) { return rgb_pixel{maxval, maxval, maxval}; });
    const dithered dark = run_pass(19, 18, maxval, black, 4, 5, 9, 5);
    const dithered light = run_pass(19, 18, maxval, full, 4, 5, 9, 5);
    for (std::uint32_t r = 0; r < 18; ++r) {
      for (std::uint32_t c = 0; c < 19; ++c) {
        ASSERT_EQ(dark.out[r][c], (rgb_pixel{0, 0, 0}));
        ASSERT_EQ(light.out[r][c], (rgb_pixel{8, 8, 8}));  // also where d = 255
      }
    }
  }
}

TEST(DitherPass, PowerZeroIsPlainQuantisation) {
  const image_rows in = make_image(256, 1, [](auto, std::uint32_t c) { return rgb_pixel{c, c, c}; });
  const dithered result = run_pass(256, 1, 255, in, 0, 5, 9, 5);
  for (std::uint32_t v = 0; v < 256; ++v) {
    // Shade k = ⌊v·n/255⌋ clamped to n − 1: v = 128 gives red shade 2 (sample 4) and green shade
    // 4; v = 255 clamps red to shade 4, sample 8.
    const std::uint32_t kr = std::min(v * 5 / 255, 4u);
    const std::uint32_t kg = std::min(v * 9 / 255, 8u);
    ASSERT_EQ(result.out[0][v], (rgb_pixel{kr * 8 / 4, kg, kr * 8 / 4})) << v;
  }
}

TEST(DitherPass, MatrixColumnsCountFromTheRightHandEdge) {
  // The rightmost column takes matrix column 0 and columns count leftwards, while rows count from
  // the top: with M = [[0,2],[3,1]], three columns read 0 2 0 and four read 2 0 2 0.
  EXPECT_EQ(observed_thresholds(3, 2, 1), (grid{{0, 2, 0}, {3, 1, 3}}));
  EXPECT_EQ(observed_thresholds(4, 2, 1), (grid{{2, 0, 2, 0}, {1, 3, 1, 3}}));
  EXPECT_EQ(observed_thresholds(1, 5, 1), (grid{{0}, {3}, {0}, {3}, {0}}));
  const grid sixteen = observed_thresholds(16, 1, 4);
  EXPECT_EQ(sixteen[0][0], 170u);  // M[0][15]
  EXPECT_EQ(sixteen[0][15], 0u);   // M[0][0]
  // Column c uses matrix column 4 − c, so only the first five matrix columns appear, in reverse
  // order.
  const grid narrow = observed_thresholds(5, 3, 4);  // smaller than the matrix
  EXPECT_EQ(narrow, (grid{{reference_threshold(4, 0, 4), reference_threshold(4, 0, 3),
                           reference_threshold(4, 0, 2), 128, 0},
                          {reference_threshold(4, 1, 4), reference_threshold(4, 1, 3),
                           reference_threshold(4, 1, 2), reference_threshold(4, 1, 1), 192},
                          {reference_threshold(4, 2, 4), reference_threshold(4, 2, 3),
                           reference_threshold(4, 2, 2), reference_threshold(4, 2, 1), 48}}));
}

namespace {

// The pass against the reference over a photo-like image.
void expect_matches_reference(std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
                              std::uint32_t power, std::uint32_t red, std::uint32_t green,
                              std::uint32_t blue) {
  const std::vector<rgb_pixel> pixels = make_test_image(cols, rows, maxval).pixels;
  const image_rows in = make_image(cols, rows, [&](std::uint32_t r, std::uint32_t c) {
    return pixels[std::size_t{r} * cols + c];
  });
  const dithered result = run_pass(cols, rows, maxval, in, power, red, green, blue);
  const std::string expected =
      reference_ppm(pixels, cols, rows, maxval, power, red, green, blue);
  // The reference writes one byte per sample, so the raster is the last 3·cols·rows bytes and the
  // rest is header; for 33 × 21 that is 6237 bytes.
  const std::size_t header = expected.size() - 3 * std::size_t{cols} * rows;
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) {
      const std::size_t at = header + 3 * (std::size_t{r} * cols + c);
      const rgb_pixel want{static_cast<unsigned char>(expected[at]),
                           static_cast<unsigned char>(expected[at + 1]),
                           static_cast<unsigned char>(expected[at + 2])};
      ASSERT_EQ(result.out[r][c], want) << "row " << r << " column " << c;
    }
  }
}

}  // namespace

TEST(DitherPass, ShadeCountsAboveTwoHundredAndFiftySix) {
  expect_matches_reference(40, 30, 65535, 0, 300, 2, 2);
  expect_matches_reference(40, 30, 65535, 3, 2, 1000, 2);
  // Shade 274 of 300 is reached, beyond any 8-bit index.
  const image_rows in = make_image(1, 1, [](auto, auto) { return rgb_pixel{60000, 0, 0}; });
  // At power 0, 60000 · 300 / 65535 ≈ 274.7, so the floor rule gives shade 274.
  const dithered result = run_pass(1, 1, 65535, in, 0, 300, 2, 2);
  EXPECT_EQ(result.out[0][0].red, cube_sample(274, 255, 300));
}

TEST(DitherPass, LargePowersWithSixteenBitSamplesMatchTheExactFormula) {
  // At power 11 there are 4^11 = 4194304 cells, and their product with a maxval of 65535 passes
  // 2^32.
  expect_matches_reference(37, 23, 65535, 5, 66, 2, 3);
  expect_matches_reference(37, 23, 65535, 11, 100, 7, 2);
  expect_matches_reference(29, 17, 255, 11, 256, 256, 2);
}

TEST(DitherPass, UsualSettingsMatchTheReference) {
  // Mixed shapes: a maxval of 1000, a tall seven-column image and a three-row one at power 6.
  expect_matches_reference(33, 21, 255, 4, 5, 9, 5);
  expect_matches_reference(33, 21, 1000, 2, 3, 4, 6);
  expect_matches_reference(7, 40, 255, 1, 2, 2, 2);
  expect_matches_reference(64, 3, 65535, 6, 17, 11, 5);
}
