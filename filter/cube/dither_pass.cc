/*
 * Dithers a whole in-memory image to cube colours with one plan built up front, each row passed
 * whole from column 0.
 */
#include "filter/cube/dither_pass.h"

#include "filter/cube/dither_row.h"

void dither_pass(std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
                 const color_cube& cube, const image_rows& in,
                 image_rows& out) {
  const dither_plan plan = plan_dither(cols, maxval, cube, dither_output::pixels);
  for (std::uint32_t r = 0; r < rows; ++r) {
    dither_row(plan, r, 0, {in[r], cols}, {out[r], cols});
  }
}
