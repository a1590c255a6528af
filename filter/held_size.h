// Estimates of what a run holds in memory, which decide whether a file is
// read twice and whether workers are taken.
#pragma once

#include <cstdint>

#include "filter/options.h"
#include "filter/palette/palette_file.h"
#include "imagelib/transform/pixel_source.h"

// The bytes a pixel the held output takes (at least): one for up to 256
// colours, two up to 65536, else an encoded pixel.
std::uint64_t held_bytes_a_pixel(const run_settings& settings, const dither_palette* palette,
                                 std::uint32_t maxval);

// At least the memory of the run that grows with the image: twice the held
// output's bytes a pixel when it is held (for alpha and for PNG's own
// samples), and 8 bytes a pixel of compressed input, which may be held
// whole (a progressive JPEG's coefficients, an interlaced PNG), and what
// the stages hold of the whole raster; the largest value when that does
// not fit.
std::uint64_t image_memory(const pixel_source& source, const run_settings& settings,
                           const dither_palette* palette, bool hold);
