#include "filter/cube/dither_plan.h"

#include <algorithm>
#include <bit>

#include "filter/color/linear_light.h"
#include "filter/cube/shade.h"
#include "filter/matrix/threshold_matrix.h"
#include "imagelib/memory_policy.h"

namespace {

// Folded tables are built when they take at most memory_policy's
// folded_table_bytes: D × 3 × (maxval + 1) entries, 192 KiB of bytes for
// the default 16 × 16 matrix and 8-bit input, so that the ones a matrix row
// uses stay in the first cache.

// The scaled samples of one channel, one per sample value 0 to maxval,
// held at D × (shades − 1): only v = maxval reaches F = D × (shades − 1) + 1,
// and both give shade shades − 1 at every threshold, so the pass needs no
// limit after its shift.
std::vector<std::uint64_t> scale_table(std::uint32_t shades, std::uint32_t maxval) {
  const std::uint64_t top = std::uint64_t{matrix_cells} * (shades - 1);
  std::vector<std::uint64_t> table(std::size_t{maxval} + 1);
  for (std::uint32_t v = 0; v <= maxval; ++v) {
    table[v] = std::min(scaled_sample(v, shades, maxval, matrix_cells), top);
  }
  return table;
}

// The same in linear light: for v between the cube's real samples s_k and
// s_k+1 (s_k ≤ v < s_k+1 on a common scale), k × D plus the number of the D
// thresholds that select s_k+1: D × (lin(v) − lin(s_k)) / (lin(s_k+1) −
// lin(s_k)), rounded. A threshold d selects it when that number plus d
// reaches D, so the pass is unchanged.
std::vector<std::uint64_t> linear_scale_table(std::uint32_t shades, std::uint32_t maxval,
                                              std::uint32_t cube_maxval) {
  const std::vector<double> light = linear_levels(maxval);
  const std::uint64_t cells = matrix_cells;
  std::vector<std::uint64_t> table(std::size_t{maxval} + 1);
  std::uint32_t k = 0;
  std::uint32_t upper = cube_sample(1, cube_maxval, shades);
  double low_light = 0.0;
  double upper_light = srgb_to_linear(static_cast<double>(upper) / cube_maxval);
  for (std::uint32_t v = 0; v <= maxval; ++v) {
    // Step to the last shade at or below v: s × maxval ≤ v × cube_maxval.
    while (k + 1 < shades &&
           std::uint64_t{upper} * maxval <= std::uint64_t{v} * cube_maxval) {
      ++k;
      low_light = upper_light;
      if (k + 1 < shades) {
        const std::uint32_t next = cube_sample(k + 1, cube_maxval, shades);
        if (next != upper) {
          upper_light = srgb_to_linear(static_cast<double>(next) / cube_maxval);
        }
        upper = next;
      }
    }
    if (k + 1 == shades) {
      table[v] = cells * k;
      continue;
    }
    const double share = (light[v] - low_light) / (upper_light - low_light);
    const auto upper_count = static_cast<std::uint64_t>(static_cast<double>(cells) * share + 0.5);
    table[v] = cells * k + std::min(upper_count, cells);
  }
  return table;
}

template <class Index>
std::vector<Index> fold(const dither_plan& plan, const std::vector<std::uint64_t> (&scaled)[3]) {
  const std::size_t samples = std::size_t{plan.maxval} + 1;
  const std::size_t strides[3] = {plan.red_stride, plan.green_stride, 1};
  std::vector<Index> table(std::size_t{matrix_cells} * 3 * samples);
  Index* entry = table.data();
  for (std::uint32_t d = 0; d < matrix_cells; ++d) {
    for (int ch = 0; ch < 3; ++ch) {
      for (std::size_t v = 0; v < samples; ++v) {
        *entry++ = static_cast<Index>(((scaled[ch][v] + d) >> plan.shift) * strides[ch]);
      }
    }
  }
  return table;
}

template <class T>
std::vector<T> narrowed(const std::vector<std::uint64_t>& wide_table) {
  return std::vector<T>(wide_table.begin(), wide_table.end());
}

}  // namespace

dither_plan plan_thresholds(std::uint32_t cols, std::uint32_t maxval) {
  dither_plan plan;
  plan.cols = cols;
  plan.maxval = maxval;
  plan.shift = std::countr_zero(matrix_cells);
  plan.mask = matrix_side - 1;
  return plan;
}

dither_plan plan_dither(std::uint32_t cols, std::uint32_t maxval,
                        const color_cube& cube, dither_output output, bool linear) {
  dither_plan plan = plan_thresholds(cols, maxval);
  plan.output = output;
  plan.green_stride = cube.blue_shades;
  plan.red_stride = std::size_t{cube.green_shades} * cube.blue_shades;
  const std::uint32_t shades[3] = {cube.red_shades, cube.green_shades, cube.blue_shades};
  if (output == dither_output::pixels) {
    for (int ch = 0; ch < 3; ++ch) {
      plan.shade_samples[ch].resize(shades[ch]);
      for (std::uint32_t k = 0; k < shades[ch]; ++k) {
        plan.shade_samples[ch][k] = cube_sample(k, cube.cube_maxval, shades[ch]);
      }
    }
  }
  // The largest sum of a scaled sample and a threshold is D × shades − 1.
  const std::uint64_t most_shades = std::max({shades[0], shades[1], shades[2]});
  const std::uint64_t largest_sum = std::uint64_t{matrix_cells} * most_shades - 1;
  plan.sum_bits = largest_sum <= UINT16_MAX ? 16 : largest_sum <= UINT32_MAX ? 32 : 64;

  std::vector<std::uint64_t> scaled[3];
  for (int ch = 0; ch < 3; ++ch) {
    scaled[ch] = linear ? linear_scale_table(shades[ch], maxval, cube.cube_maxval)
                        : scale_table(shades[ch], maxval);
  }
  const std::uint64_t folded_entries =
      std::uint64_t{matrix_cells} * 3 * (std::uint64_t{maxval} + 1);
  if (plan.sum_bits <= 32 && output == dither_output::index8 &&
      folded_entries <= memory_policy::folded_table_bytes) {
    plan.folded8 = fold<std::uint8_t>(plan, scaled);
    return plan;
  }
  if (plan.sum_bits <= 32 && output == dither_output::index16 &&
      2 * folded_entries <= memory_policy::folded_table_bytes) {
    plan.folded16 = fold<std::uint16_t>(plan, scaled);
    return plan;
  }
  for (int ch = 0; ch < 3; ++ch) {
    if (plan.sum_bits == 16) {
      plan.scaled16[ch] = narrowed<std::uint16_t>(scaled[ch]);
    } else if (plan.sum_bits == 32) {
      plan.scaled32[ch] = narrowed<std::uint32_t>(scaled[ch]);
    } else {
      plan.scaled64[ch] = std::move(scaled[ch]);
    }
  }
  return plan;
}
