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

// Whether the output is held whole even when the file is read twice: the
// planes or rows bottom up of -raw, and a BMP, all written last row first
// or once a plane from what is held.
bool holds_whole_output(const run_settings& settings);

// The bytes the held output of a `cols` by `rows` image takes (at least):
// a BMP's packed rows, at 1, 4 or 8 bits a pixel for at most 256 colours
// written (a palette's codes count as colours) and at 3 bytes a pixel,
// padded, beyond 65536, its held indexes between; any other output at
// held_bytes_a_pixel. The largest value when that does not fit.
std::uint64_t held_output_bytes(const run_settings& settings, const dither_palette* palette,
                                std::uint32_t cols, std::uint32_t rows);

// At least the memory of the run that grows with the image: twice the held
// output's bytes when it is held, or held whole (for alpha and for PNG's
// own samples), 8 bytes a pixel of compressed input, which may be held
// whole (a progressive JPEG's coefficients, an interlaced PNG), and what
// the stages hold of the whole raster; the largest value when that does
// not fit.
std::uint64_t image_memory(const pixel_source& source, const run_settings& settings,
                           const dither_palette* palette, bool hold);
