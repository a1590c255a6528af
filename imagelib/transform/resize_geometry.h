// Where a resized image lands in an output of W by H pixels: the size the
// whole input is scaled to, and the scaled pixel at the output's first
// column and row. A pure function of the sizes, so that a stage that turns
// the image afterwards can ask it with W and H swapped.
#pragma once

#include <cstdint>

// -resize: exactly W by H; -fit: the whole image inside, the rest filled;
// -fill: W by H covered, the rest cropped.
enum class resize_mode { none, exact, fit, fill };

// Which part of the scaled image is kept (-fill) or where it is placed (-fit).
enum class gravity { center, north, south, east, west };

struct resize_geometry {
  std::uint32_t out_cols = 0;
  std::uint32_t out_rows = 0;
  // The whole input scaled: larger than the output for -fill, smaller or
  // equal for -fit. 64 bits: a thin input filled into a wide output scales
  // past 32.
  std::uint64_t scaled_cols = 0;
  std::uint64_t scaled_rows = 0;
  // The scaled column and row at output column and row 0: negative where a
  // fitted image leaves a border before it.
  std::int64_t left = 0;
  std::int64_t top = 0;
};

// The geometry of `mode` (not none) for an input of `cols` by `rows` and an
// output of `out_cols` by `out_rows`, all at least 1. The scaled side that
// follows the other is rounded to the nearest pixel, and is at least 1.
resize_geometry plan_resize(std::uint32_t cols, std::uint32_t rows, std::uint32_t out_cols,
                            std::uint32_t out_rows, resize_mode mode, gravity place);

// Whether the geometry leaves an input of `cols` by `rows` as it is.
bool resize_is_identity(const resize_geometry& geometry, std::uint32_t cols, std::uint32_t rows);
