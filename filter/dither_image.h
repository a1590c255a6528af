// The run from the open input to the closed output.
#pragma once

#include <cstdio>
#include <functional>

#include "filter/options.h"
#include "filter/palette/kept_plans.h"
#include "filter/palette/palette_file.h"
#include "imagelib/transform/pixel_source.h"

// With dither_power and debug_flag already set: reads the image row by
// row, dithering each row as it arrives and holding the result compactly
// (a byte a pixel for up to 256 colours, two up to 65536, else the encoded
// raster; a PNG's rows compressed); once the input is read, checked and
// closed, reports any fault of memory or of the settings, lists the matrix
// when asked, then writes the image and closes `output`. Reports come in
// the order of the whole-image run: the input's faults first, then memory,
// then the settings, then writing; nothing is written to `output` before
// a report. The exception is a regular file whose held output would pass
// -hold's limit: it is read once to check it, then again to dither it,
// writing as it goes; a fault of the second reading (the file changed)
// then ends the run with the output written in part. It owns `input`,
// which it closes on every path; `output` is left open when a report ends
// the run. With a `palette`, the image is dithered to its colours instead
// of the cube, and the shade counts and -maxval are not used.
// An output other than standard output is flushed and checked, not
// closed: its owner closes it. What the images of a batch share, when
// given: a gate, asked once the (first) header is read for the most
// threads the run may take, and the palette plans they keep.
using thread_gate = std::function<unsigned(const pixel_source& source)>;
struct image_share {
  thread_gate gate;
  kept_palette_plans* kept_plans = nullptr;
};
void dither_image(const run_settings& settings, std::FILE* input, std::FILE* output,
                  const dither_palette* palette = nullptr, const image_share* share = nullptr);
