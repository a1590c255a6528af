// The resize geometry, the fixed-point kernel weights and the streamed
// resampler, on images in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "imagelib/transform/resample_axis.h"
#include "imagelib/transform/resample_math.h"
#include "imagelib/transform/resampled_source.h"
#include "imagelib/transform/resize_geometry.h"
#include "tests/test_support.h"

namespace {

// An image in memory handed out as a reader hands it out.
class memory_source final : public pixel_source {
 public:
  // With no alphas the image has no alpha channel, because has_alpha only reports whether the
  // vector is non-empty.
  memory_source(std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
                std::vector<rgb_pixel> pixels, std::vector<std::uint32_t> alphas = {})
      : c(cols), r(rows), m(maxval), pixels(std::move(pixels)), alphas(std::move(alphas)) {}
  std::uint32_t cols() const override { return c; }
  std::uint32_t rows() const override { return r; }
  std::uint32_t maxval() const override { return m; }
  bool has_alpha() const override { return !alphas.empty(); }
  bool decompresses() const override { return false; }
  // Position comes from `at`, the count of pixels handed out so far in row-major order: with 5
  // columns, at = 13 gives row 2, column 3.
  std::uint32_t row() const override { return static_cast<std::uint32_t>(at / c); }
  std::uint32_t col() const override { return static_cast<std::uint32_t>(at % c); }
  // One row per piece, so each read asks for c pixels.
  std::size_t segment_size() const override { return c; }
  // Copies out.size() pixels from the current position. An alpha span is filled only when the
  // caller passes one; an image without alphas reports maxval for every pixel, so it reads as
  // fully opaque at its own scale. The position advances afterwards.
  void read(std::span<rgb_pixel> out, std::span<std::uint32_t> alpha) override {
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(at), out.size(), out.begin());
    if (!alpha.empty()) {
      for (std::size_t i = 0; i < out.size(); ++i) alpha[i] = alphas.empty() ? m : alphas[at + i];
    }
    at += out.size();
  }
  // After this, row() reports r and col() reports 0, which is one row past the last.
  void skip_rest() override { at = pixels.size(); }

 private:
  std::uint32_t c, r, m;
  std::vector<rgb_pixel> pixels;
  std::vector<std::uint32_t> alphas;
  // Index of the next pixel to hand out; it only grows.
  std::size_t at = 0;
};

// What read_all collects: pixels and alphas of equal length, both row-major.
struct resampled {
  std::vector<rgb_pixel> pixels;
  std::vector<std::uint32_t> alphas;
};

// Every pixel `source` gives, a row a piece, with alpha when it has it.
resampled read_all(pixel_source& source) {
  resampled out;
  // Widening to size_t before the multiply keeps cols × rows from being computed in 32 bits.
  out.pixels.resize(std::size_t{source.cols()} * source.rows());
  // An alpha span is always passed, so alphas are collected even from a source without alpha.
  out.alphas.resize(out.pixels.size());
  for (std::size_t at = 0; at < out.pixels.size(); at += source.cols()) {
    source.read({&out.pixels[at], source.cols()}, {&out.alphas[at], source.cols()});
  }
  // Once cols × rows pixels have been read, the source must report itself finished.
  EXPECT_TRUE(source.done());
  return out;
}

// The 16-bit code a resampled image of one 8-bit code gives.
std::uint32_t code16_of(std::uint32_t code8) {
  // Built once and kept. It maps an 8-bit code to a 16-bit code; its ends are 0 and 65535, as the
  // kernel test checks. The result indexes srgb_codes16, which gives the code a constant image
  // should come out with.
  static const std::vector<std::uint16_t> linear = linear_codes(255);
  return srgb_codes16()[linear[code8]];
}

}  // namespace

TEST(ResizeGeometry, ModesScaleAndPlaceByGravity) {
  // Fill scales by the larger ratio and fit by the smaller. For 4000x3000 to 800x480, fill uses
  // max(0.2, 0.16) = 0.2 and gets 800x600, which is cropped to top 60 when centred and top 120 at
  // south. East leaves the vertical centred at 60. Fit uses 0.16 and gets 640x480; its left of −80
  // (or −160 at east) is a negative offset that puts border on the left.
  const struct {
    std::uint32_t cols, rows, out_cols, out_rows;
    resize_mode mode;
    gravity place;
    std::uint64_t scaled_cols, scaled_rows;
    std::int64_t left, top;
  } table[] = {
      {4000, 3000, 800, 480, resize_mode::fill, gravity::center, 800, 600, 0, 60},
      {4000, 3000, 800, 480, resize_mode::fill, gravity::north, 800, 600, 0, 0},
      {4000, 3000, 800, 480, resize_mode::fill, gravity::south, 800, 600, 0, 120},
      {4000, 3000, 800, 480, resize_mode::fill, gravity::east, 800, 600, 0, 60},
      {4000, 3000, 800, 480, resize_mode::fit, gravity::center, 640, 480, -80, 0},
      {4000, 3000, 800, 480, resize_mode::fit, gravity::west, 640, 480, 0, 0},
      {4000, 3000, 800, 480, resize_mode::fit, gravity::east, 640, 480, -160, 0},
      {4000, 3000, 800, 480, resize_mode::exact, gravity::south, 800, 480, 0, 0},
      // A portrait: fitted between borders, or filled and cropped top and bottom.
      {3000, 4000, 800, 480, resize_mode::fit, gravity::center, 360, 480, -220, 0},
      {3000, 4000, 800, 480, resize_mode::fill, gravity::center, 800, 1067, 0, 293},
      {3000, 4000, 800, 480, resize_mode::fill, gravity::west, 800, 1067, 0, 293},
      // Enlarged; the side that follows rounds to the nearest pixel.
      {3, 2, 4, 4, resize_mode::fit, gravity::center, 4, 3, 0, 0},
      {3, 2, 4, 4, resize_mode::fill, gravity::center, 6, 4, 1, 0},
      {3, 2, 4, 4, resize_mode::fit, gravity::south, 4, 3, 0, -1},
      // A thin image filled scales past 32 bits; fitted, it is at least a pixel wide.
      {1, 100000, 800000, 4800, resize_mode::fill, gravity::center, 800000, 80000000000, 0, 39999997600},
      {1, 100000, 800, 480, resize_mode::fit, gravity::center, 1, 480, -399, 0},
      // The same size: nothing moves.
      {800, 480, 800, 480, resize_mode::fill, gravity::south, 800, 480, 0, 0},
  };
  // For the portrait, fit gives 3000 × 0.12 = 360 wide, so left = (360 − 800) / 2 = −220. Fill
  // gives 4000 × 800/3000 ≈ 1066.7, which rounds to 1067, so top = (1067 − 480) / 2 = 293.5 and
  // the table expects 293.
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << row.cols << "x" << row.rows << " to " << row.out_cols << "x"
                                    << row.out_rows << " mode " << static_cast<int>(row.mode)
                                    << " gravity " << static_cast<int>(row.place));
    // Enlarging 3x2 into 4x4: fit scales by 4/3 to 4x2.67, which rounds to 3, and centring (3 −
    // 4)/2 = −0.5 lands on 0 while south gives −1. The 1x100000 fill scales by 800000 to 8e10
    // rows, with top (8e10 − 4800)/2, both beyond 32 bits.
    const resize_geometry g = plan_resize(row.cols, row.rows, row.out_cols, row.out_rows, row.mode, row.place);
    EXPECT_EQ(g.out_cols, row.out_cols);
    EXPECT_EQ(g.out_rows, row.out_rows);
    EXPECT_EQ(g.scaled_cols, row.scaled_cols);
    EXPECT_EQ(g.scaled_rows, row.scaled_rows);
    EXPECT_EQ(g.left, row.left);
    EXPECT_EQ(g.top, row.top);
  }
  // Any mode and gravity count as identity when the plan keeps the input's size; a fill that crops
  // 800x600 to 800x480 does not.
  EXPECT_TRUE(resize_is_identity(plan_resize(800, 480, 800, 480, resize_mode::fit, gravity::east), 800, 480));
  EXPECT_FALSE(resize_is_identity(plan_resize(800, 600, 800, 480, resize_mode::fill, gravity::north), 800, 600));
}

// sin_pi takes its argument in half-turns: 0.5 and −1.5 both land on a peak, 1/6 gives 0.5 and
// 2.25 gives √2/2.
TEST(ResampleMath, SineAndKernelsAtTheirKnownPoints) {
  EXPECT_DOUBLE_EQ(sin_pi(0.5), 1.0);
  EXPECT_DOUBLE_EQ(sin_pi(-1.5), 1.0);
  EXPECT_NEAR(sin_pi(1.0 / 6.0), 0.5, 1e-15);
  EXPECT_NEAR(sin_pi(2.25), 0.70710678118654752, 1e-15);
  EXPECT_EQ(lanczos3(0), 1.0);
  // Lanczos-3 is 0 at every nonzero integer and everywhere from 3 outward, so 4.5 must also give
  // 0.
  for (const double x : {1.0, 2.0, -1.0, 3.0, 4.5}) EXPECT_NEAR(lanczos3(x), 0.0, 1e-15) << x;
  // 8/9 at 0, 1/18 at 1 and 0 from 2 on are the values of the Mitchell–Netravali kernel with B = C
  // = 1/3.
  EXPECT_NEAR(mitchell(0), 8.0 / 9.0, 1e-15);
  EXPECT_NEAR(mitchell(1), 1.0 / 18.0, 1e-15);
  EXPECT_EQ(mitchell(2), 0.0);
  // The curve both ways, and its ends.
  for (const double v : {0.0, 0.002, 0.04, 0.2, 0.5, 0.9, 1.0}) {
    // The samples sit on both sides of the sRGB curve's linear segment near 0.04, as well as at
    // the two ends.
    EXPECT_NEAR(srgb_encode(srgb_decode(v)), v, 1e-12) << v;
  }
  EXPECT_EQ(linear_codes(255).front(), 0);
  EXPECT_EQ(linear_codes(255).back(), 65535);
  EXPECT_EQ(srgb_codes16()[65535], 65535);
}

// Each output sample's weights must sum exactly to 1 << weight_bits in fixed point, so a flat
// input stays flat. Every tap must stay inside the input, and the windows must never move
// backwards. The table covers shrinking, enlarging, a single input sample (1 to 5), a single
// output sample, and the same size.
TEST(ResampleAxis, WeightsSumToOneAndStayInsideTheInput) {
  const struct {
    std::uint32_t in;
    std::uint64_t scaled;
  } table[] = {{4000, 800}, {1000, 800}, {7, 3}, {3, 7}, {1, 5}, {5, 1}, {2, 2}, {750, 600}};
  for (const auto& row : table) {
    for (const resample_filter filter : {resample_filter::lanczos3, resample_filter::mitchell}) {
      SCOPED_TRACE(testing::Message() << row.in << " to " << row.scaled << " filter " << static_cast<int>(filter));
      // The table's sizes all fit in 32 bits, so narrowing is exact here.
      const auto count = static_cast<std::uint32_t>(row.scaled);
      // The arguments request `count` outputs starting at output 0.
      const axis_taps axis = plan_axis(row.in, row.scaled, 0, count, filter);
      ASSERT_LE(axis.taps, row.in);
      for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_LE(axis.start[i] + axis.taps, row.in);
        std::int32_t sum = 0;
        // Weights are stored `taps` per output sample: sample i's k-th weight is at i × taps + k
        // and applies to input start[i] + k.
        for (std::uint32_t k = 0; k < axis.taps; ++k) sum += axis.weights[std::size_t{i} * axis.taps + k];
        EXPECT_EQ(sum, 1 << weight_bits) << i;
        if (i > 0) {
          EXPECT_GE(axis.start[i], axis.start[i - 1]);
        }
      }
    }
  }
  // At the same size, each sample is its own: one weight of 1.
  const axis_taps same = plan_axis(9, 9, 0, 9, resample_filter::lanczos3);
  for (std::uint32_t i = 0; i < 9; ++i) {
    // Input i sits at offset i − start[i] within sample i's window.
    EXPECT_EQ(same.weights[std::size_t{i} * same.taps + (i - same.start[i])], 1 << weight_bits);
  }
}

// Exact and fill leave no border, so the black background never shows. For each size the test
// reads once without alpha and once with a uniform alpha of 128.
TEST(ResampledSource, AConstantImageStaysConstantAtEverySize) {
  const struct {
    std::uint32_t cols, rows, out_cols, out_rows;
    resize_mode mode;
  } table[] = {{40, 30, 8, 5, resize_mode::exact},
               {40, 30, 90, 70, resize_mode::exact},
               {5, 3, 64, 2, resize_mode::fill},
               {1, 1, 7, 9, resize_mode::exact},
               {300, 20, 11, 13, resize_mode::fill}};
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << row.cols << "x" << row.rows << " to " << row.out_cols << "x" << row.out_rows);
    for (const bool with_alpha : {false, true}) {
      const std::size_t n = std::size_t{row.cols} * row.rows;
      memory_source in(row.cols, row.rows, 255, std::vector<rgb_pixel>(n, {100, 7, 250}),
                       with_alpha ? std::vector<std::uint32_t>(n, 128) : std::vector<std::uint32_t>{});
      const resize_geometry g = plan_resize(row.cols, row.rows, row.out_cols, row.out_rows, row.mode, gravity::center);
      resampled_source out(in, g, {0, 0, 0});
      // Output is 16-bit whatever the input's maxval.
      EXPECT_EQ(out.maxval(), 65535u);
      const resampled got = read_all(out);
      // Premultiplied and divided again, a colour may move by a rounding.
      const auto expect_near = [&](std::uint32_t got16, std::uint32_t code8) {
        if (with_alpha) {
          // 80 out of 65535 is the drift the premultiplied path is allowed.
          EXPECT_NEAR(got16, code16_of(code8), 80u);
        } else {
          EXPECT_EQ(got16, code16_of(code8));
        }
      };
      for (std::size_t i = 0; i < got.pixels.size(); ++i) {
        expect_near(got.pixels[i].red, 100);
        expect_near(got.pixels[i].green, 7);
        expect_near(got.pixels[i].blue, 250);
        // 257 is 65535/255, so an 8-bit alpha of 128 becomes 32896. An image without alpha reads
        // back as fully opaque at 65535.
        EXPECT_EQ(got.alphas[i], with_alpha ? 128u * 257u : 65535u);
        // Stops at the first bad pixel rather than reporting every pixel of a large output.
        if (HasFailure()) return;
      }
    }
  }
}

TEST(ResampledSource, ARampStaysARampAndACropAtTheSameScaleKeepsItsPixels) {
  // Red rises across, green down; the shrink is monotone in both.
  std::vector<rgb_pixel> ramp;
  for (std::uint32_t y = 0; y < 60; ++y) {
    // x × 255 / 199 runs from 0 at x = 0 to 255 at x = 199, and y likewise over 59 rows.
    for (std::uint32_t x = 0; x < 200; ++x) ramp.push_back({x * 255 / 199, y * 255 / 59, 0});
  }
  memory_source in(200, 60, 255, ramp);
  resampled_source out(in, plan_resize(200, 60, 37, 11, resize_mode::exact, gravity::center), {0, 0, 0});
  const resampled got = read_all(out);
  for (std::uint32_t y = 0; y < 11; ++y) {
    for (std::uint32_t x = 0; x < 37; ++x) {
      const rgb_pixel& p = got.pixels[y * 37 + x];
      if (x > 0) {
        EXPECT_GE(p.red, got.pixels[y * 37 + x - 1].red) << x << "," << y;
      }
      if (y > 0) {
        EXPECT_GE(p.green, got.pixels[(y - 1) * 37 + x].green) << x << "," << y;
      }
      EXPECT_EQ(p.blue, 0u);
    }
  }
  // Each output column's red is near the code at its centre: (x + 0.5) × 200 / 37 − 0.5.
  for (std::uint32_t x = 0; x < 37; ++x) {
    // The output column's centre in input coordinates. For x = 0 this is 0.5 × 200/37 − 0.5 ≈
    // 2.20, so red should be about 2.82 in 8-bit terms. Dividing by 257 puts the 16-bit result on
    // that scale, and row 5 is the middle of 11.
    const double center = (x + 0.5) * 200.0 / 37.0 - 0.5;
    EXPECT_NEAR(got.pixels[5 * 37 + x].red / 257.0, center * 255 / 199, 2.0) << x;
  }
  // -fill at the same scale only crops: the rows kept, as 16-bit codes.
  memory_source same(200, 60, 255, ramp);
  // Fill into 200x20 scales by max(1, 1/3) = 1, so nothing is resampled. South keeps input rows 40
  // to 59, hence the y + 40 below.
  resampled_source cropped(same, plan_resize(200, 60, 200, 20, resize_mode::fill, gravity::south), {0, 0, 0});
  ASSERT_EQ(cropped.rows(), 20u);
  const resampled kept = read_all(cropped);
  for (std::uint32_t y = 0; y < 20; ++y) {
    // Sampling every 9th column is enough to catch a shifted crop.
    for (std::uint32_t x = 0; x < 200; x += 9) {
      const rgb_pixel& in_pixel = ramp[(y + 40) * 200 + x];
      const rgb_pixel expected = {code16_of(in_pixel.red), code16_of(in_pixel.green), code16_of(0)};
      EXPECT_EQ(kept.pixels[y * 200 + x], expected);
    }
  }
}

TEST(ResampledSource, AFittedImageHasTheBackgroundAroundIt) {
  memory_source in(10, 20, 255, std::vector<rgb_pixel>(200, {255, 255, 255}));
  // Fit scales 10x20 by min(1.6, 0.4) = 0.4 to 4x8, so left = (4 − 16)/2 = −6 and the picture
  // fills columns 6 to 9.
  const resize_geometry g = plan_resize(10, 20, 16, 8, resize_mode::fit, gravity::center);
  // The background is given in 16-bit codes and must come out unchanged, with no encoding applied.
  resampled_source out(in, g, {1000, 2000, 3000});
  const resampled got = read_all(out);
  // 4 columns of picture from column 6.
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      const bool picture = x >= 6 && x < 10;
      const rgb_pixel expected = picture ? rgb_pixel{65535, 65535, 65535} : rgb_pixel{1000, 2000, 3000};
      EXPECT_EQ(got.pixels[y * 16 + x], expected) << x << "," << y;
    }
  }
}
