// The dither pass by rows: rows, or pieces of rows, into cube indexes or
// colours, and alpha to two levels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "filter/cube/dither_plan.h"
#include "filter/matrix/threshold_matrix.h"

// Dithers the pixels of image row `row` from column `first_col` on (a
// whole row or a piece of one) into `out`, one result per pixel. Uses
// matrix row row mod matrix_side, which must be filled; the output kind
// must be the plan's.
void dither_row(const dither_plan& plan, std::uint32_t row, std::uint32_t first_col,
                std::span<const rgb_pixel> in, std::span<std::uint8_t> out);
void dither_row(const dither_plan& plan, std::uint32_t row, std::uint32_t first_col,
                std::span<const rgb_pixel> in, std::span<std::uint16_t> out);
void dither_row(const dither_plan& plan, std::uint32_t row, std::uint32_t first_col,
                std::span<const rgb_pixel> in, std::span<rgb_pixel> out);

// Alpha dithered to two levels, opaque or clear, with the same matrix: the
// scaled alpha of each value 0 to maxval, as for a channel of two shades.
struct alpha_plan {
  std::vector<std::uint32_t> scaled;
};

alpha_plan plan_alpha(const dither_plan& plan);

// 1 (opaque) or 0 (clear) for each alpha value of a row piece, placed as
// dither_row places its pixels.
void dither_alpha_row(const dither_plan& plan, const alpha_plan& alpha, std::uint32_t row,
                      std::uint32_t first_col, std::span<const std::uint32_t> in,
                      std::span<std::uint8_t> out);
