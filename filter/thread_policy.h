// How many threads a run dithers and compresses on.
#pragma once

#include "filter/options.h"
#include "filter/palette/palette_file.h"
#include "imagelib/transform/pixel_source.h"

// Workers where the work per pixel outweighs handing pixels between cores
// (decompressed input, PNG output, palettes, greys, linear light, 16-bit
// samples), for an image of more than one batch, and only when the address
// space has room for the run's memory and the workers' own: as many as
// asked (by default the usable processors less the reader's, see
// default_threads; at most largest_threads); else 1.
unsigned run_threads(const run_settings& settings, const pixel_source& source,
                     const dither_palette* palette, bool hold);
