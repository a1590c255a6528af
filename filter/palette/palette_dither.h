// Dithering onto the colours of a palette image instead of the cube, by
// pattern dithering: a colour gets a list of palette colours whose mean is
// that colour (palette_mix.h), ordered by luminance, and the threshold of
// each pixel's position picks one entry of the list. The plan, and how
// workers share it, is palette_plan.h.
#pragma once

#include <cstdint>
#include <span>

#include "filter/palette/palette_plan.h"
#include "imagelib/vorlix.h"

// Dithers a row piece as dither_row does, into palette indexes (of one
// byte for palettes of at most 256 colours, else two). With a
// matrix of one cell, each pixel takes the palette colour nearest to it.
// Any number of workers dither at once, each with its own plan from
// worker_plan; the indexes are the same whichever worker dithers a piece.
void palette_dither_row(palette_plan& plan, std::uint32_t row, std::uint32_t first_col,
                        std::span<const rgb_pixel> in, std::span<std::uint8_t> out);
void palette_dither_row(palette_plan& plan, std::uint32_t row, std::uint32_t first_col,
                        std::span<const rgb_pixel> in, std::span<std::uint16_t> out);
