// The pass's plan: the tables built once for a whole image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "filter/cube/color_cube.h"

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
