/*
 * Plans and runs dithering to a set of greys by luminance. plan_gray turns each input sample into
 * per-channel shares of a 16-bit luminance. For each of the 65536 luminances, it also records the
 * two greys around it and how many thresholds pick the upper one. dither_gray then needs only
 * three table reads, a sum and one threshold compare per pixel, and it only reads the plan.
 */
#include "filter/gray/gray_dither.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "filter/color/linear_light.h"
#include "filter/color/luminance.h"
#include "filter/matrix/threshold_matrix.h"

namespace {

// Luminance is looked up at 16 bits, finer than a 16-bit sample's steps in
// the shadows of most grays.
constexpr std::uint32_t luminance_top = 65535;

// Encoded positions (0 to 1) of linear light, by a table of the decoding:
// the least code of 65536 whose light reaches each level.
std::vector<double> encoded_of_levels(std::size_t levels) {
  // The table holds one linear value per 16-bit code. The code found for level w is the first
  // whose light reaches w/(levels-1), so level 0 maps to code 0.
  const std::vector<double> light = linear_levels(65535);
  std::vector<double> encoded(levels);
  // Both rise, so one sweep finds every code.
  std::size_t code = 0;
  for (std::size_t w = 0; w < levels; ++w) {
    const double target = static_cast<double>(w) / static_cast<double>(levels - 1);
    while (code < light.size() && light[code] < target) ++code;
    encoded[w] = static_cast<double>(code) / 65535.0;
  }
  return encoded;
}

template <class Index>
void dither_gray(const gray_plan& plan, std::uint32_t row, std::uint32_t first_col,
                 std::span<const rgb_pixel> in, Index* out) {
  const std::uint32_t* thresholds = threshold_matrix[row & plan.matrix.mask];
  const std::uint32_t mask = plan.matrix.mask;
  const std::uint32_t* r = plan.share[0].data();
  const std::uint32_t* g = plan.share[1].data();
  const std::uint32_t* b = plan.share[2].data();
  const gray_plan::choice* choices = plan.choices.data();
  // Column c always meets matrix column (cols-1-c) & mask, walked downward, so a piece starting at
  // first_col lines up with the whole row. With cols 16, mask 15 and first_col 3, it starts at 12.
  std::uint32_t x = (plan.matrix.cols - 1 - first_col) & mask;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::uint32_t sum = r[in[i].red] + g[in[i].green] + b[in[i].blue];
    // The shares are in 1/256 steps, so adding 128 and shifting by 8 rounds to the nearest
    // luminance. The min keeps rounding at white within the table.
    const std::uint32_t w = std::min<std::uint32_t>((sum + 128) >> 8, luminance_top);
    const gray_plan::choice& c = choices[w];
    // An up_count of 0 never takes the upper grey.
    out[i] = static_cast<Index>(thresholds[x] < c.up_count ? c.upper : c.lower);
    x = (x - 1) & mask;
  }
}

}  // namespace

bool all_gray(std::span<const rgb_pixel> palette) {
  return std::all_of(palette.begin(), palette.end(), [](const rgb_pixel& c) {
    return c.red == c.green && c.green == c.blue;
  });
}

gray_plan plan_gray(std::uint32_t cols, std::uint32_t maxval, std::span<const rgb_pixel> grays,
                    std::uint32_t gray_maxval, bool linear) {
  gray_plan plan;
  plan.matrix = plan_thresholds(cols, maxval);
  constexpr double scale = 256.0 * luminance_top;
  const std::vector<double> light = linear_levels(maxval);
  for (auto& share : plan.share) share.resize(light.size());
  for (std::size_t v = 0; v < light.size(); ++v) {
    const auto whole = static_cast<std::uint32_t>(std::floor(light[v] * scale + 0.5));
    plan.share[0][v] =
        static_cast<std::uint32_t>(std::floor(light[v] * luminance_red_weight * scale + 0.5));
    plan.share[2][v] =
        static_cast<std::uint32_t>(std::floor(light[v] * luminance_blue_weight * scale + 0.5));
    // Green takes the remainder, so the three shares of a grey sum to exactly its whole level with
    // no rounding drift.
    plan.share[1][v] = whole - plan.share[0][v] - plan.share[2][v];
  }

  // Where each gray and each working luminance lie: in linear light, or at
  // their encoded values.
  const std::size_t levels = std::size_t{luminance_top} + 1;
  std::vector<double> position(levels);
  if (linear) {
    for (std::size_t w = 0; w < levels; ++w) position[w] = static_cast<double>(w) / luminance_top;
  } else {
    position = encoded_of_levels(levels);
  }
  const std::vector<double> gray_light = linear_levels(gray_maxval);
  std::vector<std::uint16_t> order(grays.size());
  std::iota(order.begin(), order.end(), 0);
  // Only red is read, because every grey is taken as equal in its three channels.
  const auto place = [&](std::uint16_t i) {
    const std::uint32_t v = grays[i].red;
    return linear ? gray_light[v] : static_cast<double>(v) / gray_maxval;
  };
  // A stable sort keeps equal greys in palette order, so the choice among duplicates is fixed.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint16_t a, std::uint16_t b) { return place(a) < place(b); });

  plan.choices.resize(levels);
  std::size_t k = 0;  // the last gray at or below the luminance
  for (std::size_t w = 0; w < levels; ++w) {
    const double p = position[w];
    while (k + 1 < order.size() && place(order[k + 1]) <= p) ++k;
    gray_plan::choice& c = plan.choices[w];
    // By default there is one grey and no upper mix: below the darkest grey, above the lightest,
    // or exactly on one.
    c = {order[k], order[k], 0};
    if (k + 1 < order.size() && place(order[k]) < p) {
      const double low = place(order[k]), high = place(order[k + 1]);
      c.upper = order[k + 1];
      // This is the luminance's fraction of the way between the two greys, counted in thresholds:
      // low 0.2, high 0.6 and p 0.3 give a quarter of matrix_cells.
      c.up_count = static_cast<std::uint32_t>(std::floor((p - low) / (high - low) * matrix_cells + 0.5));
    }
  }
  return plan;
}

void gray_dither_row(const gray_plan& plan, std::uint32_t row, std::uint32_t first_col,
                     std::span<const rgb_pixel> in, std::span<std::uint8_t> out) {
  dither_gray(plan, row, first_col, in, out.data());
}

void gray_dither_row(const gray_plan& plan, std::uint32_t row, std::uint32_t first_col,
                     std::span<const rgb_pixel> in, std::span<std::uint16_t> out) {
  dither_gray(plan, row, first_col, in, out.data());
}
