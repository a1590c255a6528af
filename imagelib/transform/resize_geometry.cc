#include "imagelib/transform/resize_geometry.h"

namespace {

// a × b / c to the nearest integer, at least 1; a × b fits in 64 bits.
std::uint64_t scaled_side(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  const std::uint64_t product = a * b;
  const std::uint64_t rounded = product / c + (product % c >= c - product % c ? 1 : 0);
  return rounded == 0 ? 1 : rounded;
}

// The first scaled index shown, for a scaled side of `scaled` and an output
// side of `out`: the start, the middle (rounded toward zero, as a border's
// half or a crop's half), or the end.
std::int64_t placed(std::uint64_t scaled, std::uint32_t out, int where) {
  const std::int64_t spare = static_cast<std::int64_t>(scaled) - static_cast<std::int64_t>(out);
  if (where < 0) return 0;
  if (where > 0) return spare;
  return spare / 2;
}

}  // namespace

resize_geometry plan_resize(std::uint32_t cols, std::uint32_t rows, std::uint32_t out_cols,
                            std::uint32_t out_rows, resize_mode mode, gravity place) {
  resize_geometry g;
  g.out_cols = out_cols;
  g.out_rows = out_rows;
  g.scaled_cols = out_cols;
  g.scaled_rows = out_rows;
  if (mode == resize_mode::fit || mode == resize_mode::fill) {
    // The width decides when the input is relatively taller than the box
    // (for -fill) or relatively wider (for -fit).
    const std::uint64_t by_width = std::uint64_t{out_cols} * rows;
    const std::uint64_t by_height = std::uint64_t{out_rows} * cols;
    const bool width_decides = mode == resize_mode::fill ? by_width >= by_height : by_width <= by_height;
    if (width_decides) {
      g.scaled_rows = scaled_side(rows, out_cols, cols);
    } else {
      g.scaled_cols = scaled_side(cols, out_rows, rows);
    }
  }
  const int across = place == gravity::west ? -1 : place == gravity::east ? 1 : 0;
  const int down = place == gravity::north ? -1 : place == gravity::south ? 1 : 0;
  g.left = placed(g.scaled_cols, out_cols, across);
  g.top = placed(g.scaled_rows, out_rows, down);
  return g;
}

bool resize_is_identity(const resize_geometry& geometry, std::uint32_t cols, std::uint32_t rows) {
  return geometry.scaled_cols == cols && geometry.scaled_rows == rows && geometry.out_cols == cols &&
         geometry.out_rows == rows && geometry.left == 0 && geometry.top == 0;
}
