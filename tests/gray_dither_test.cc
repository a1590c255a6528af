// Dithering to grays by luminance: a tile keeps the luminance of a flat
// colour, in linear light or between the grays' encoded values, and a gray
// of the palette stays itself.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filter/dither.h"
#include "filter/gray/gray_dither.h"
#include "filter/color/linear_light.h"
#include "tests/test_support.h"

namespace {

void use_matrix(std::uint32_t power) {
  dither_power = power;
  ASSERT_FALSE(set_up_matrix(power).has_value());
  fill_threshold_rows(matrix_side);
}

// The indexes of a whole matrix tile of one colour.
std::vector<std::uint16_t> tile(const gray_plan& plan, const rgb_pixel& color) {
  std::vector<std::uint16_t> all;
  const std::vector<rgb_pixel> row(matrix_side, color);
  std::vector<std::uint16_t> out(matrix_side);
  for (std::uint32_t r = 0; r < matrix_side; ++r) {
    gray_dither_row(plan, r, 0, row, out);
    all.insert(all.end(), out.begin(), out.end());
  }
  return all;
}

double share_of(const std::vector<std::uint16_t>& indexes, std::uint16_t index) {
  double count = 0;
  for (std::uint16_t i : indexes) count += i == index ? 1 : 0;
  return count / static_cast<double>(indexes.size());
}

const std::vector<rgb_pixel> black_white = {{0, 0, 0}, {255, 255, 255}};

}  // namespace

TEST(GrayDither, ATileKeepsTheLuminanceOfAFlatColour) {
  use_matrix(4);
  const gray_plan linear = plan_gray(16, 255, black_white, 255, true);
  const gray_plan encoded = plan_gray(16, 255, black_white, 255, false);
  const struct {
    rgb_pixel color;
    double light;  // the share of white in linear light
  } table[] = {
      {{0, 0, 255}, 0.0722},
      {{255, 0, 0}, 0.2126},
      {{255, 255, 0}, 0.9278},
      {{128, 128, 128}, srgb_to_linear(128 / 255.0)},
      {{10, 10, 10}, srgb_to_linear(10 / 255.0)},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.light));
    EXPECT_NEAR(share_of(tile(linear, row.color), 1), row.light, 0.5 / 256 + 1e-9);
  }
  // Between the grays' encoded values, mid gray is half white.
  EXPECT_NEAR(share_of(tile(encoded, {128, 128, 128}), 1), 128 / 255.0, 0.5 / 256 + 1e-3);
  // Pure blue is dark either way, not the third of white that RGB makes it.
  EXPECT_LT(share_of(tile(encoded, {0, 0, 255}), 1), 0.31);
}

TEST(GrayDither, TheGraysOfThePaletteStayThemselvesInAnyOrder) {
  use_matrix(4);
  const std::vector<rgb_pixel> grays = {{170, 170, 170}, {0, 0, 0}, {255, 255, 255}, {85, 85, 85}};
  for (bool linear : {false, true}) {
    const gray_plan plan = plan_gray(16, 255, grays, 255, linear);
    for (std::uint16_t i = 0; i < grays.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(share_of(tile(plan, grays[i]), i), 1.0);
    }
    // A level between two grays mixes those two alone.
    const std::vector<std::uint16_t> between = tile(plan, {120, 120, 120});
    EXPECT_EQ(share_of(between, 3) + share_of(between, 0), 1.0);
  }
}

TEST(GrayDither, OneCellTakesTheNearestGray) {
  use_matrix(0);
  const gray_plan plan = plan_gray(3, 255, black_white, 255, false);
  const std::vector<rgb_pixel> row = {{100, 100, 100}, {140, 140, 140}, {0, 0, 255}};
  std::vector<std::uint8_t> out(3);
  gray_dither_row(plan, 0, 0, row, out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 1, 0}));
}
