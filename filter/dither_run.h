// The run of one reading, from the read header to the closed output.
#pragma once

#include "filter/run_context.h"

// Builds the dither the settings ask for and dithers the raster into a
// sink: the writer of the output, or, when the output is held as indexes,
// held indexes. Then closes the input and reports, in this order, a fault
// of the input, of memory, then of the settings (before dithering when the
// output is not held), lists the matrix when asked, writes the image and
// closes the output.
// With `built`, the dither is that target, built by build_target for a
// source of the same width and maxval on a pool of as many workers, and
// kept from an earlier run (the library's plans).
struct dither_target;
void dither_run(const run_context& run, dither_target* built = nullptr);
