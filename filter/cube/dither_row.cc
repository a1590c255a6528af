#include "filter/cube/dither_row.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "filter/cube/shade.h"

namespace {

// Kernels over one row piece. The matrix column counts from the right-hand
// edge of the image: column c uses matrix column (cols − 1 − c) mod side,
// which steps down by one (mod side) from pixel to pixel.

// A table look-up per channel: the threshold is folded into the tables,
// so the shade is found with no arithmetic at all.
template <class Index>
void dither_folded(const dither_plan& plan, const std::uint32_t* thresholds,
                   std::uint32_t first_col, std::span<const rgb_pixel> in, Index* out,
                   const Index* folded) {
  const std::size_t samples = std::size_t{plan.maxval} + 1;
  // Folding is only planned for matrices of at most 256 columns.
  std::array<const Index*, 256> columns;
  for (std::uint32_t x = 0; x <= plan.mask; ++x) {
    columns[x] = folded + std::size_t{thresholds[x]} * 3 * samples;
  }
  // Locals throughout: a one-byte store may alias anything, so members
  // read in the loop would be read again after every store.
  const std::uint32_t mask = plan.mask;
  std::uint32_t x = (plan.cols - 1 - first_col) & mask;
  const std::size_t green = samples;
  const std::size_t blue = 2 * samples;
  const rgb_pixel* pixels = in.data();
  const std::size_t count = in.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Index* t = columns[x];
    const rgb_pixel p = pixels[i];
    out[i] = static_cast<Index>(t[p.red] + t[green + p.green] + t[blue + p.blue]);
    x = (x - 1) & mask;
  }
}

// Scaled samples plus the threshold, shifted, in T: the shade per channel.
// `store(i, kr, kg, kb)` writes the result for pixel i.
template <class T, class Table, class Store>
void dither_scaled(const dither_plan& plan, const std::vector<Table> (&scaled)[3],
                   const std::uint32_t* thresholds, std::uint32_t first_col,
                   std::span<const rgb_pixel> in, Store store) {
  const Table* red = scaled[0].data();
  const Table* green = scaled[1].data();
  const Table* blue = scaled[2].data();
  const int shift = plan.shift;
  const std::uint32_t mask = plan.mask;
  const rgb_pixel* pixels = in.data();
  const std::size_t count = in.size();
  std::uint32_t x = (plan.cols - 1 - first_col) & mask;
  for (std::size_t i = 0; i < count; ++i) {
    const T d = thresholds[x];
    const rgb_pixel p = pixels[i];
    store(i, static_cast<std::size_t>((T{red[p.red]} + d) >> shift),
          static_cast<std::size_t>((T{green[p.green]} + d) >> shift),
          static_cast<std::size_t>((T{blue[p.blue]} + d) >> shift));
    x = (x - 1) & mask;
  }
}

template <class Store>
void dither_any(const dither_plan& plan, const std::uint32_t* thresholds,
                std::uint32_t first_col, std::span<const rgb_pixel> in, Store store) {
  // The narrow tables' sums are formed in 32 bits: no wrap either way.
  if (plan.sum_bits == 16) {
    dither_scaled<std::uint32_t>(plan, plan.scaled16, thresholds, first_col, in, store);
  } else if (plan.sum_bits == 32) {
    dither_scaled<std::uint32_t>(plan, plan.scaled32, thresholds, first_col, in, store);
  } else {
    dither_scaled<std::uint64_t>(plan, plan.scaled64, thresholds, first_col, in, store);
  }
}

template <class Index>
void dither_indexes(const dither_plan& plan, std::uint32_t row, std::uint32_t first_col,
                    std::span<const rgb_pixel> in, Index* out,
                    const std::vector<Index>& folded) {
  const std::uint32_t* thresholds = threshold_matrix[row & plan.mask];
  if (!folded.empty()) {
    dither_folded(plan, thresholds, first_col, in, out, folded.data());
    return;
  }
  const std::size_t rs = plan.red_stride;
  const std::size_t gs = plan.green_stride;
  dither_any(plan, thresholds, first_col, in,
             [out, rs, gs](std::size_t i, std::size_t kr, std::size_t kg, std::size_t kb) {
               out[i] = static_cast<Index>(kr * rs + kg * gs + kb);
             });
}

}  // namespace

void dither_row(const dither_plan& plan, std::uint32_t row, std::uint32_t first_col,
                std::span<const rgb_pixel> in, std::span<std::uint8_t> out) {
  assert(plan.output == dither_output::index8 && out.size() >= in.size());
  dither_indexes(plan, row, first_col, in, out.data(), plan.folded8);
}

void dither_row(const dither_plan& plan, std::uint32_t row, std::uint32_t first_col,
                std::span<const rgb_pixel> in, std::span<std::uint16_t> out) {
  assert(plan.output == dither_output::index16 && out.size() >= in.size());
  dither_indexes(plan, row, first_col, in, out.data(), plan.folded16);
}

void dither_row(const dither_plan& plan, std::uint32_t row, std::uint32_t first_col,
                std::span<const rgb_pixel> in, std::span<rgb_pixel> out) {
  assert(plan.output == dither_output::pixels && out.size() >= in.size());
  const std::uint32_t* red = plan.shade_samples[0].data();
  const std::uint32_t* green = plan.shade_samples[1].data();
  const std::uint32_t* blue = plan.shade_samples[2].data();
  rgb_pixel* target = out.data();
  dither_any(plan, threshold_matrix[row & plan.mask], first_col, in,
             [=](std::size_t i, std::size_t kr, std::size_t kg, std::size_t kb) {
               target[i] = {red[kr], green[kg], blue[kb]};
             });
}

alpha_plan plan_alpha(const dither_plan& plan) {
  alpha_plan alpha;
  alpha.scaled.resize(std::size_t{plan.maxval} + 1);
  for (std::uint32_t v = 0; v <= plan.maxval; ++v) {
    alpha.scaled[v] = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(scaled_sample(v, 2, plan.maxval, matrix_cells), matrix_cells));
  }
  return alpha;
}

void dither_alpha_row(const dither_plan& plan, const alpha_plan& alpha, std::uint32_t row,
                      std::uint32_t first_col, std::span<const std::uint32_t> in,
                      std::span<std::uint8_t> out) {
  assert(out.size() >= in.size());
  const std::uint32_t* thresholds = threshold_matrix[row & plan.mask];
  const std::uint32_t mask = plan.mask;
  std::uint32_t x = (plan.cols - 1 - first_col) & mask;
  for (std::size_t i = 0; i < in.size(); ++i) {
    out[i] = static_cast<std::uint8_t>((std::uint64_t{alpha.scaled[in[i]]} + thresholds[x]) >>
                                       plan.shift);
    x = (x - 1) & mask;
  }
}
