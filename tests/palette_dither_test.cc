#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "filter/dither.h"
#include "filter/color/linear_light.h"
#include "filter/palette/nearest_color.h"
#include "filter/palette/palette_dither.h"
#include "tests/support/seeded_numbers.h"
#include "tests/support/test_image.h"
#include "tests/test_support.h"

namespace {

// A fixed 16-colour palette spread over the gamut, 8-bit.
const std::vector<rgb_pixel> sixteen = {
    {0, 0, 0},       {255, 255, 255}, {128, 128, 128}, {200, 30, 40},   {40, 180, 60},
    {30, 60, 200},   {240, 220, 40},  {230, 120, 20},  {120, 40, 160},  {40, 200, 220},
    {250, 150, 190}, {90, 60, 30},    {20, 90, 60},    {180, 200, 255}, {60, 30, 90},
    {170, 170, 60}};

const std::vector<rgb_pixel> corners = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},
                                        {0, 0, 255},   {255, 255, 0}, {255, 0, 255},
                                        {0, 255, 255}, {255, 255, 255}};

// Sets up the matrix of the given power, ordered.
void use_matrix(std::uint32_t power) {
  dither_power = power;
  build_threshold_matrix();
}

// The mean of a flat field of `color` dithered to `palette`, per channel,
// in samples (or in linear light, 0 to 1 scaled to 255, with `linear`).
std::vector<double> field_mean(const std::vector<rgb_pixel>& palette, const rgb_pixel& color,
                               bool linear, std::uint32_t side = 64) {
  const dither_palette colors{palette, 255};
  palette_plan plan = plan_palette(side, 255, colors, linear);
  const std::vector<rgb_pixel> row(side, color);
  std::vector<std::uint8_t> out(side);
  std::vector<double> sum(3, 0.0);
  for (std::uint32_t r = 0; r < side; ++r) {
    palette_dither_row(plan, r, 0, row, out);
    for (const std::uint8_t index : out) {
      const rgb_pixel& p = palette.at(index);
      const std::uint32_t samples[3] = {p.red, p.green, p.blue};
      for (int ch = 0; ch < 3; ++ch) {
        sum[ch] += linear ? 255 * srgb_to_linear(samples[ch] / 255.0) : samples[ch];
      }
    }
  }
  for (double& s : sum) s /= static_cast<double>(side) * side;
  return sum;
}

std::vector<double> expected(const rgb_pixel& color, bool linear) {
  const std::uint32_t samples[3] = {color.red, color.green, color.blue};
  std::vector<double> want(3);
  for (int ch = 0; ch < 3; ++ch) {
    want[ch] = linear ? 255 * srgb_to_linear(samples[ch] / 255.0) : samples[ch];
  }
  return want;
}

}  // namespace

TEST(PaletteDither, FlatFieldsInsideTheGamutKeepTheirMean) {
  use_matrix(4);
  // The sample whose light is nearest to `light` (0 to 1).
  const auto encoded = [](double light) {
    std::uint32_t best = 0;
    for (std::uint32_t v = 1; v <= 255; ++v) {
      if (std::abs(srgb_to_linear(v / 255.0) - light) <
          std::abs(srgb_to_linear(best / 255.0) - light)) {
        best = v;
      }
    }
    return best;
  };
  for (const bool linear : {false, true}) {
    // 64 colours inside the palette's convex hull (in linear light with
    // -linear): mixtures of 3 of its colours.
    lcg random{2026};
    double worst = 0;
    for (int i = 0; i < 64; ++i) {
      const double w[3] = {random.next(100) + 1.0, random.next(100) + 1.0, random.next(100) + 1.0};
      const rgb_pixel* mix[3] = {&sixteen[random.next(16)], &sixteen[random.next(16)],
                                 &sixteen[random.next(16)]};
      std::uint32_t goal[3];
      for (int ch = 0; ch < 3; ++ch) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) {
          const std::uint32_t v = ch == 0 ? mix[k]->red : ch == 1 ? mix[k]->green : mix[k]->blue;
          sum += w[k] * (linear ? srgb_to_linear(v / 255.0) : v);
        }
        const double value = sum / (w[0] + w[1] + w[2]);
        goal[ch] = linear ? encoded(value) : static_cast<std::uint32_t>(value + 0.5);
      }
      const rgb_pixel color{goal[0], goal[1], goal[2]};
      const std::vector<double> mean = field_mean(sixteen, color, linear);
      const std::vector<double> want = expected(color, linear);
      for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(mean[ch] - want[ch]));
    }
    // Each pixel mixes to its own colour, not to the nearest lattice point's.
    EXPECT_LE(worst, 0.012 * 255) << (linear ? "linear" : "samples");
    RecordProperty(linear ? "worst_linear" : "worst_samples", std::to_string(worst));
  }
}

TEST(PaletteDither, GreysBetweenTheCubesCornersKeepTheirLevel) {
  use_matrix(4);
  double worst = 0;
  for (std::uint32_t level = 0; level <= 255; ++level) {
    const std::vector<double> mean = field_mean(corners, {level, level, level}, false);
    for (const double m : mean) worst = std::max(worst, std::abs(m - level));
  }
  EXPECT_LE(worst, 1.0);  // of 255: no step of the lattice shows
  RecordProperty("worst_grey", std::to_string(worst));
}

TEST(PaletteDither, APixelDependsOnItsColourAndPlaceAlone) {
  // Many more colours than the cache holds, dithered once in reading order
  // and once from the last row up, in pieces: the same indexes.
  use_matrix(4);
  const std::uint32_t cols = 150, rows = 150;
  lcg random{5};
  std::vector<rgb_pixel> image(cols * rows);
  for (rgb_pixel& p : image) p = {random.next(256), random.next(256), random.next(256)};
  std::vector<rgb_pixel> palette = corners;
  palette.insert(palette.end(), sixteen.begin(), sixteen.end());
  const dither_palette colors{palette, 255};
  std::vector<std::uint8_t> forward(image.size()), backward(image.size());
  palette_plan first = plan_palette(cols, 255, colors, false);
  for (std::uint32_t r = 0; r < rows; ++r) {
    palette_dither_row(first, r, 0, std::span(image).subspan(r * cols, cols),
                       std::span(forward).subspan(r * cols, cols));
  }
  palette_plan second = plan_palette(cols, 255, colors, false);
  for (std::uint32_t r = rows; r-- > 0;) {
    for (std::uint32_t c = 0; c < cols; c += 70) {
      const std::uint32_t count = std::min(70u, cols - c);
      palette_dither_row(second, r, c, std::span(image).subspan(r * cols + c, count),
                         std::span(backward).subspan(r * cols + c, count));
    }
  }
  EXPECT_EQ(forward, backward);
}

TEST(PaletteDither, OneCellTakesTheNearestColour) {
  use_matrix(0);
  const dither_palette colors{sixteen, 255};
  palette_plan plan = plan_palette(3, 255, colors, false);
  const std::vector<rgb_pixel> row = {{10, 10, 10}, {250, 250, 250}, {190, 35, 45}};
  std::vector<std::uint8_t> out(3);
  palette_dither_row(plan, 0, 0, row, out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 1, 3}));
}

namespace {

// The indexes of `image` dithered to `colors`: by one plan on this thread
// (`threads` 0), or by `threads` workers at once, each with its plan from
// worker_plan, worker w taking rows w, w + threads, ... right to left.
template <class Index>
std::vector<Index> dithered_by(const test_image& image, const dither_palette& colors,
                               int threads) {
  std::vector<Index> out(image.pixels.size());
  palette_plan first = plan_palette(image.cols, image.maxval, colors, false);
  const auto dither_rows = [&](palette_plan& plan, std::uint32_t start, std::uint32_t step) {
    for (std::uint32_t r = start; r < image.rows; r += step) {
      for (std::uint32_t c = image.cols; c > 0;) {
        const std::uint32_t count = std::min(c, 7u);
        c -= count;
        const std::size_t at = std::size_t{r} * image.cols + c;
        palette_dither_row(plan, r, c, std::span(image.pixels).subspan(at, count),
                           std::span(out).subspan(at, count));
      }
    }
  };
  if (threads == 0) {
    dither_rows(first, 0, 1);
    return out;
  }
  std::vector<palette_plan> plans;
  for (int w = 0; w < threads; ++w) plans.push_back(worker_plan(first));
  std::vector<std::thread> workers;
  for (int w = 0; w < threads; ++w) {
    workers.emplace_back(dither_rows, std::ref(plans[w]), static_cast<std::uint32_t>(w),
                         static_cast<std::uint32_t>(threads));
  }
  for (std::thread& worker : workers) worker.join();
  return out;
}

}  // namespace

TEST(PaletteDither, WorkersSharingOnePlanGiveTheIndexesOfOneThread) {
  // The workers fill the shared lists and nearest-colour grid as they go,
  // finding entries empty, being made or made by each other. Palettes of
  // more than 256 colours build their lists through the grid, and a matrix
  // of one cell searches it for every pixel.
  lcg random{8};
  std::vector<rgb_pixel> many(300);
  for (rgb_pixel& p : many) p = {random.next(256), random.next(256), random.next(256)};
  // A few colours over the whole image, so that the workers meet at the
  // same lists and cells all the time.
  test_image image{32, 32, 255, {}};
  std::vector<rgb_pixel> few(12);
  for (rgb_pixel& p : few) p = {random.next(256), random.next(256), random.next(256)};
  for (std::uint32_t i = 0; i < image.cols * image.rows; ++i) {
    image.pixels.push_back(few[random.next(12)]);
  }
  struct row {
    const char* name;
    std::vector<rgb_pixel> palette;
    std::uint32_t power;
  };
  const row table[] = {{"16 colours", sixteen, 4},
                       {"300 colours", many, 4},
                       {"300 colours, one cell", many, 0}};
  for (const row& t : table) {
    SCOPED_TRACE(t.name);
    use_matrix(t.power);
    const dither_palette colors{t.palette, 255};
    if (t.palette.size() <= 256) {
      EXPECT_EQ(dithered_by<std::uint8_t>(image, colors, 4),
                dithered_by<std::uint8_t>(image, colors, 0));
    } else {
      EXPECT_EQ(dithered_by<std::uint16_t>(image, colors, 4),
                dithered_by<std::uint16_t>(image, colors, 0));
    }
  }
}

TEST(PaletteDither, AWorkersPlanSharesTheFirstPlansTables) {
  use_matrix(4);
  lcg random{9};
  std::vector<rgb_pixel> many(4000);
  for (rgb_pixel& p : many) p = {random.next(256), random.next(256), random.next(256)};
  const palette_plan first = plan_palette(64, 255, dither_palette{many, 255}, false);
  const palette_plan worker = worker_plan(first);
  EXPECT_EQ(worker.tables, first.tables);
  EXPECT_EQ(worker.lists, first.lists);
}
