// The dither pass over a whole image held in memory, to cube colours.
#pragma once

#include <cstdint>

#include "filter/cube/color_cube.h"
#include "imagelib/vorlix.h"

// Fills every pixel of `out` (cols by rows, like `in`) with the cube colour
// that ordered dithering selects for the pixel of `in` at the same place.
// Every sample of `in` is at most `maxval`. Uses the matrix state.
void dither_pass(std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
                 const color_cube& cube, const image_rows& in,
                 image_rows& out);
