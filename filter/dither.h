// The dither: settings, colour cube, threshold matrix, and the pass that
// maps every pixel to a cube colour, by rows or over whole images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "filter/matrix_kind.h"
#include "imagelib/vorlix.h"

// Program-wide settings, copied from the command line's settings.
extern std::uint32_t dither_power;  // the matrix side is 2 to this power
extern bool debug_flag;             // list the matrix on standard error

// Program-wide matrix state, set by allocate_threshold_matrix.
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
  std::uint32_t cube_maxval = 0;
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

// --- The set-up, in the order its faults are reported. Each step finds its
// fault without raising it, so that a streamed run can report it after the
// input has been read; the whole forms below raise it.

// The report for a limit on the output maxval outside 1 to 65535, if it is;
// checked before the shade counts.
std::optional<pm_failure> output_maxval_fault(std::uint32_t maxval);

// "too few shades for ..." for the first count (red, green, blue) below 2.
std::optional<pm_failure> shade_count_fault(std::uint32_t red_shades,
                                            std::uint32_t green_shades,
                                            std::uint32_t blue_shades);

// The block of a cube for these counts (at least 2 each), its entries not
// yet filled; nothing when it cannot be had.
std::optional<color_cube> allocate_color_cube(std::uint32_t red_shades,
                                              std::uint32_t green_shades,
                                              std::uint32_t blue_shades,
                                              std::uint32_t cube_maxval);

// The report for a cube that cannot be had.
pm_failure color_cube_allocation_fault(std::uint32_t red_shades,
                                       std::uint32_t green_shades,
                                       std::uint32_t blue_shades);

// Fills every entry of an allocated cube.
void fill_color_cube(color_cube& cube);

// The report for a power above largest_dither_power, or for blue noise
// outside 1 to largest_blue_noise_power, if it is.
std::optional<pm_failure> power_fault(std::uint32_t power, matrix_kind kind = matrix_kind::ordered);

// Sets matrix_side and matrix_cells from dither_power (at most 15) and
// allocates the matrix block, its cells not yet filled; false when it
// cannot be had.
bool allocate_threshold_matrix(matrix_kind kind = matrix_kind::ordered);

// The report for a matrix block that cannot be had, with its byte count.
pm_failure matrix_allocation_fault();

// Fills the matrix rows below `count` (at most matrix_side) that are not
// filled yet, so that a run pays only for the rows its image uses (a
// blue-noise matrix is made whole at the first call).
void fill_threshold_rows(std::uint32_t count);

// Lists the filled matrix on standard error: "%4d " per cell, a newline
// after each row.
void list_threshold_matrix();

// Checks the power and allocates the matrix, not filled; gives the fault,
// not raised.
std::optional<pm_failure> set_up_matrix(std::uint32_t power,
                                        matrix_kind kind = matrix_kind::ordered);

// Checks the settings in the order of their reports (shade counts, cube,
// power, matrix) and allocates the cube (in `cube`) and the matrix, filling
// neither; gives the first fault, not raised.
std::optional<pm_failure> set_up_dither(std::uint32_t power, std::uint32_t red_shades,
                                        std::uint32_t green_shades,
                                        std::uint32_t blue_shades,
                                        std::uint32_t cube_maxval, color_cube& cube,
                                        matrix_kind kind = matrix_kind::ordered);

// Checks the shade counts and builds the cube for them with samples up to
// `cube_maxval`. Reports a count below 2 or a cube that cannot be had.
color_cube build_color_cube(std::uint32_t red_shades, std::uint32_t green_shades,
                            std::uint32_t blue_shades, std::uint32_t cube_maxval);

// Builds the threshold matrix of side 2 to the power dither_power, which
// must be at most 15, holding 0 to matrix_cells − 1 once each; lists it on
// standard error when debug_flag is set. Reports a block that cannot be
// allocated, with the bytes it asked for.
void build_threshold_matrix(matrix_kind kind = matrix_kind::ordered);

// The set-up of a whole-image run: the colour cube (stored in `cube`), then
// the power check and the threshold matrix (of `kind`), listed when
// debug_flag is set. The first fault found is reported.
void prepare_dither(std::uint32_t power, std::uint32_t red_shades,
                    std::uint32_t green_shades, std::uint32_t blue_shades,
                    std::uint32_t cube_maxval, color_cube& cube,
                    matrix_kind kind = matrix_kind::ordered);

// --- The arithmetic of one channel.

// ⌊v × F / maxval⌋ with F = cells × (shades − 1) + 1, exact for every
// sample v ≤ maxval ≤ 65535, every shade count and cell count up to 2^30.
std::uint64_t scaled_sample(std::uint32_t v, std::uint32_t shades,
                            std::uint32_t maxval, std::uint32_t cells);

// The shade, 0 to shades − 1, that sample v (at most maxval) takes at
// threshold d of a matrix of `cells` cells (a power of four).
std::uint32_t shade_index(std::uint32_t v, std::uint32_t shades,
                          std::uint32_t d, std::uint32_t maxval,
                          std::uint32_t cells);

// --- The pass.

// What a row is dithered into: cube indexes of one byte (cubes of at most
// 256 colours) or two (at most 65536), or the cube colours themselves.
enum class dither_output { index8, index16, pixels };

// Everything the pass needs that is fixed for a whole image, built once:
// per-channel tables of scaled samples, the shift and mask of the matrix,
// the cube's strides, and for small inputs tables with the thresholds
// folded in.
struct dither_plan {
  std::uint32_t cols = 0;
  std::uint32_t maxval = 0;
  dither_output output = dither_output::pixels;
  int shift = 0;            // D is a power of four: division by it is a shift
  std::uint32_t mask = 0;   // matrix_side − 1
  std::size_t red_stride = 0;
  std::size_t green_stride = 0;
  // Scaled samples, held below D × shades so that no limit is needed after
  // the shift, in the narrowest of 16, 32 and 64 bits that holds every sum
  // with a threshold (narrow tables stay in cache for 16-bit input).
  int sum_bits = 32;
  std::vector<std::uint16_t> scaled16[3];
  std::vector<std::uint32_t> scaled32[3];
  std::vector<std::uint64_t> scaled64[3];
  // For pixel output: each channel's cube sample per shade.
  std::vector<std::uint32_t> shade_samples[3];
  // For index output with small D × (maxval + 1), in place of the scaled
  // samples: for threshold d, channel ch and sample v, the channel's part
  // of the cube index at [(d × 3 + ch) × (maxval + 1) + v].
  std::vector<std::uint8_t> folded8;
  std::vector<std::uint16_t> folded16;
};

// The plan for images `cols` wide with samples up to `maxval`, dithered to
// `cube` (whose shade counts and cube maxval it reads, not its entries)
// with the current matrix size. Index output needs a cube of at most 256
// or 65536 colours. With `linear`, samples and shades are taken as sRGB
// and each choice between two shades is made in linear light.
dither_plan plan_dither(std::uint32_t cols, std::uint32_t maxval,
                        const color_cube& cube, dither_output output, bool linear = false);

// A plan that places the thresholds only (columns, maxval, shift and
// mask): enough for the alpha and for a palette's dither.
dither_plan plan_thresholds(std::uint32_t cols, std::uint32_t maxval);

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

// Fills every pixel of `out` (cols by rows, like `in`) with the cube colour
// that ordered dithering selects for the pixel of `in` at the same place.
// Every sample of `in` is at most `maxval`. Uses the matrix state.
void dither_pass(std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
                 const color_cube& cube, const image_rows& in,
                 image_rows& out);
