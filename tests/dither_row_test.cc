// The pass by rows: every output kind and every kernel (thresholds folded
// into tables, 32-bit and 64-bit sums) against the slow reference, and
// rows given in pieces against rows given whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/dither.h"
#include "tests/support/reference_dither.h"
#include "tests/support/test_image.h"
#include "tests/test_support.h"

namespace {

struct setting {
  std::uint32_t power, red, green, blue, maxval;
};

// The reference's output bytes of one row as pixels.
std::vector<rgb_pixel> reference_pixels(const test_image& image, std::uint32_t row,
                                        const setting& s) {
  const std::string bytes =
      reference_row(image.pixels.data() + std::size_t{row} * image.cols, image.cols, row,
                    image.maxval, s.power, s.red, s.green, s.blue);
  std::vector<rgb_pixel> pixels;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    pixels.push_back({static_cast<unsigned char>(bytes[i]),
                      static_cast<unsigned char>(bytes[i + 1]),
                      static_cast<unsigned char>(bytes[i + 2])});
  }
  return pixels;
}

// Row `row` dithered in pieces of `piece` pixels into `Out` results.
template <class Out>
std::vector<Out> dithered_row(const dither_plan& plan, const test_image& image,
                              std::uint32_t row, std::size_t piece) {
  std::vector<Out> out(image.cols);
  const rgb_pixel* pixels = image.pixels.data() + std::size_t{row} * image.cols;
  for (std::uint32_t col = 0; col < image.cols; col += static_cast<std::uint32_t>(piece)) {
    const std::size_t count = std::min<std::size_t>(piece, image.cols - col);
    dither_row(plan, row, col, {pixels + col, count}, std::span<Out>(out.data() + col, count));
  }
  return out;
}

}  // namespace

TEST(DitherRow, EveryKernelAndOutputMatchesTheReference) {
  const setting table[] = {
      {4, 5, 9, 5, 255},         // one-byte indexes, thresholds folded
      {5, 5, 9, 5, 255},         // still folded: 1024 × 3 × 256 bytes
      {6, 5, 9, 5, 255},         // one-byte indexes from scaled samples
      {4, 5, 9, 5, 65535},
      {4, 17, 17, 17, 255},      // two-byte indexes, folded
      {3, 40, 40, 40, 1000},     // two-byte indexes from scaled samples
      {11, 2000, 2, 2, 65535},   // sums beyond 32 bits
      {2, 300, 300, 2, 255},     // beyond two-byte indexes: colours only
      {0, 2, 2, 2, 1},
      {1, 2, 2, 2, 255},
  };
  for (const setting& s : table) {
    SCOPED_TRACE("power " + std::to_string(s.power) + " shades " + std::to_string(s.red) +
                 " " + std::to_string(s.green) + " " + std::to_string(s.blue) + " maxval " +
                 std::to_string(s.maxval));
    const test_image image = make_test_image(37, 19, s.maxval);
    debug_flag = false;
    color_cube cube;
    prepare_dither(s.power, s.red, s.green, s.blue,
                   pm_lcm(s.red - 1, s.green - 1, s.blue - 1, 255), cube);
    const std::size_t colors = cube.entries.size();
    const dither_plan pixels = plan_dither(image.cols, s.maxval, cube, dither_output::pixels);
    const dither_plan bytes = plan_dither(image.cols, s.maxval, cube, dither_output::index8);
    const dither_plan pairs = plan_dither(image.cols, s.maxval, cube, dither_output::index16);
    for (std::uint32_t row = 0; row < image.rows; ++row) {
      const std::vector<rgb_pixel> want = reference_pixels(image, row, s);
      for (std::size_t piece : {std::size_t{37}, std::size_t{1}, std::size_t{6}}) {
        ASSERT_EQ(dithered_row<rgb_pixel>(pixels, image, row, piece), want) << row;
        if (colors <= 256) {
          const auto indexes = dithered_row<std::uint8_t>(bytes, image, row, piece);
          for (std::uint32_t c = 0; c < image.cols; ++c) {
            ASSERT_EQ(cube.entries[indexes[c]], want[c]) << row << " " << c;
          }
        }
        if (colors <= 65536) {
          const auto indexes = dithered_row<std::uint16_t>(pairs, image, row, piece);
          for (std::uint32_t c = 0; c < image.cols; ++c) {
            ASSERT_EQ(cube.entries[indexes[c]], want[c]) << row << " " << c;
          }
        }
      }
    }
  }
}
