// A batch's palette plans: made once a maxval, their lists shared, and the
// dither of an image the same after other images have filled them.
#include <gtest/gtest.h>

#include <vector>

#include "filter/dither.h"
#include "filter/palette/kept_plans.h"
#include "filter/palette/palette_dither.h"
#include "tests/support/test_image.h"

namespace {

// Every row of `image` dithered with `plan`.
std::vector<std::uint8_t> dithered(palette_plan plan, const test_image& image) {
  std::vector<std::uint8_t> out(std::size_t{image.cols} * image.rows);
  for (std::uint32_t r = 0; r < image.rows; ++r) {
    const std::span<const rgb_pixel> row(image.pixels.data() + std::size_t{r} * image.cols, image.cols);
    palette_dither_row(plan, r, 0, row, std::span(out).subspan(std::size_t{r} * image.cols, image.cols));
  }
  return out;
}

}  // namespace

TEST(KeptPalettePlans, AMaxvalsPlanIsMadeOnceAndItsListsServeEveryImage) {
  dither_power = 3;
  debug_flag = false;
  build_threshold_matrix();
  const dither_palette colors{{{0, 0, 0}, {255, 255, 255}, {200, 30, 40}, {40, 180, 60}, {30, 60, 200}}, 255};
  kept_palette_plans kept;
  const test_image other = make_test_image(61, 17, 255);
  const test_image image = make_test_image(37, 23, 255);
  palette_plan first = kept_palette_plan(kept, other.cols, 255, colors, true);
  const std::vector<std::uint8_t> other_out = dithered(first, other);
  palette_plan second = kept_palette_plan(kept, image.cols, 255, colors, true);
  EXPECT_EQ(second.tables, first.tables);
  EXPECT_EQ(second.lists, first.lists);
  EXPECT_EQ(second.matrix.cols, image.cols);
  // The lists the other image filled give the bytes of a fresh plan.
  EXPECT_EQ(dithered(second, image), dithered(plan_palette(image.cols, 255, colors, true), image));
  EXPECT_EQ(other_out, dithered(plan_palette(other.cols, 255, colors, true), other));
  const palette_plan deep = kept_palette_plan(kept, image.cols, 1000, colors, true);
  EXPECT_NE(deep.tables, first.tables);
  EXPECT_EQ(kept.by_maxval.size(), 2u);
}
