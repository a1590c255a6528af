// The dither: settings, colour cube, threshold matrix and the pass that
// maps every pixel to a cube colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "imagelib/vorlix.h"

// Program-wide settings, set by the command line.
extern std::uint32_t dither_power;  // the matrix side is 2 to this power
extern bool debug_flag;             // list the matrix on standard error

// Program-wide matrix state, set by build_threshold_matrix.
extern std::uint32_t** threshold_matrix;  // [row][column]
extern std::uint32_t matrix_side;         // 2 to the power dither_power
extern std::uint32_t matrix_cells;        // matrix_side squared

// The largest power the matrix may have.
constexpr std::uint32_t largest_dither_power = 15;

// The output palette: every combination of the channels' shades, red most
// significant and blue least, each channel's shades evenly spaced from 0 to
// the cube maxval.
struct color_cube {
  std::uint32_t red_shades = 0;
  std::uint32_t green_shades = 0;
  std::uint32_t blue_shades = 0;
  std::span<rgb_pixel> entries;
  memory_block block;
};

// The entry of the cube for shade indexes kr, kg and kb.
inline std::size_t cube_index(const color_cube& cube, std::uint32_t kr,
                              std::uint32_t kg, std::uint32_t kb) {
  return (std::size_t{kr} * cube.green_shades + kg) * cube.blue_shades + kb;
}

// The sample of shade k of a channel of `shades` shades:
// ⌊k × cube_maxval / (shades − 1)⌋, exact for every count.
std::uint32_t cube_sample(std::uint32_t k, std::uint32_t cube_maxval,
                          std::uint32_t shades);

// Checks the shade counts (each at least 2, red first) and builds the cube
// for them with samples up to `cube_maxval`. Reports a count below 2 or a
// cube that cannot be allocated.
color_cube build_color_cube(std::uint32_t red_shades, std::uint32_t green_shades,
                            std::uint32_t blue_shades, std::uint32_t cube_maxval);

// Builds the threshold matrix of side 2 to the power dither_power, which
// must be at most 15, holding 0 to matrix_cells − 1 once each; lists it on
// standard error when debug_flag is set. Reports a block that cannot be
// allocated, with the bytes it asked for.
void build_threshold_matrix();

// The set-up of a run: the colour cube (stored in `cube`), then the power
// check and the threshold matrix. The first fault found is reported.
void prepare_dither(std::uint32_t power, std::uint32_t red_shades,
                    std::uint32_t green_shades, std::uint32_t blue_shades,
                    std::uint32_t cube_maxval, color_cube& cube);

// ⌊v × F / maxval⌋ with F = cells × (shades − 1) + 1, exact for every
// sample v ≤ maxval ≤ 65535, every shade count and cell count up to 2^30.
std::uint64_t scaled_sample(std::uint32_t v, std::uint32_t shades,
                            std::uint32_t maxval, std::uint32_t cells);

// The shade, 0 to shades − 1, that sample v (at most maxval) takes at
// threshold d of a matrix of `cells` cells (a power of four).
std::uint32_t shade_index(std::uint32_t v, std::uint32_t shades,
                          std::uint32_t d, std::uint32_t maxval,
                          std::uint32_t cells);

// Fills every pixel of `out` (cols by rows, like `in`) with the cube colour
// that ordered dithering selects for the pixel of `in` at the same place.
// Every sample of `in` is at most `maxval`. Uses the matrix state.
void dither_pass(std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
                 const color_cube& cube, const image_rows& in,
                 image_rows& out);
