#include <algorithm>
#include <bit>
#include <vector>

#include "filter/dither.h"

std::uint64_t scaled_sample(std::uint32_t v, std::uint32_t shades,
                            std::uint32_t maxval, std::uint32_t cells) {
  // v × F needs up to 78 bits (F < 2^62). With F = q × maxval + rem,
  // ⌊v × F / maxval⌋ = v × q + ⌊v × rem / maxval⌋, where v × q ≤ F since
  // v ≤ maxval, and v × rem < 2^32: exact in 64 bits on every platform.
  const std::uint64_t factor = std::uint64_t{cells} * (shades - 1) + 1;
  const std::uint64_t q = factor / maxval;
  const std::uint64_t rem = factor % maxval;
  return v * q + std::uint64_t{v} * rem / maxval;
}

std::uint32_t shade_index(std::uint32_t v, std::uint32_t shades,
                          std::uint32_t d, std::uint32_t maxval,
                          std::uint32_t cells) {
  const std::uint64_t k = (scaled_sample(v, shades, maxval, cells) + d) / cells;
  // Only v = maxval at threshold cells − 1 reaches `shades`.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(k, shades - 1));
}

namespace {

// The scaled samples of one channel, one per sample value 0 to maxval.
template <class T>
std::vector<T> scale_table(std::uint32_t shades, std::uint32_t maxval) {
  std::vector<T> table(std::size_t{maxval} + 1);
  for (std::uint32_t v = 0; v <= maxval; ++v) {
    table[v] = static_cast<T>(scaled_sample(v, shades, maxval, matrix_cells));
  }
  return table;
}

// T holds every scaled sample plus a threshold: 32 bits for the usual
// settings, 64 bits for large powers and shade counts.
template <class T>
void dither_rows(std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
                 const color_cube& cube, const image_rows& in,
                 image_rows& out) {
  const std::vector<T> red = scale_table<T>(cube.red_shades, maxval);
  const std::vector<T> green = scale_table<T>(cube.green_shades, maxval);
  const std::vector<T> blue = scale_table<T>(cube.blue_shades, maxval);
  const T top_red = cube.red_shades - 1;
  const T top_green = cube.green_shades - 1;
  const T top_blue = cube.blue_shades - 1;
  const std::size_t green_stride = cube.blue_shades;
  const std::size_t red_stride = std::size_t{cube.green_shades} * cube.blue_shades;
  // D is a power of four, so the division by it is a shift.
  const int shift = std::countr_zero(matrix_cells);
  const std::uint32_t mask = matrix_side - 1;
  const rgb_pixel* colors = cube.entries.data();

  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint32_t* thresholds = threshold_matrix[r & mask];
    const rgb_pixel* source = in[r];
    rgb_pixel* target = out[r];
    for (std::uint32_t c = 0; c < cols; ++c) {
      // The matrix column counts from the right-hand edge of the image.
      const T d = thresholds[(cols - 1 - c) & mask];
      const rgb_pixel pixel = source[c];
      const T kr = std::min<T>((red[pixel.red] + d) >> shift, top_red);
      const T kg = std::min<T>((green[pixel.green] + d) >> shift, top_green);
      const T kb = std::min<T>((blue[pixel.blue] + d) >> shift, top_blue);
      target[c] = colors[static_cast<std::size_t>(kr) * red_stride +
                         static_cast<std::size_t>(kg) * green_stride +
                         static_cast<std::size_t>(kb)];
    }
  }
}

}  // namespace

void dither_pass(std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
                 const color_cube& cube, const image_rows& in,
                 image_rows& out) {
  // The largest sum is F + D − 1 = D × shades.
  const std::uint32_t most_shades =
      std::max({cube.red_shades, cube.green_shades, cube.blue_shades});
  if (std::uint64_t{matrix_cells} * most_shades <= UINT32_MAX) {
    dither_rows<std::uint32_t>(cols, rows, maxval, cube, in, out);
  } else {
    dither_rows<std::uint64_t>(cols, rows, maxval, cube, in, out);
  }
}
