// One run of the filter, from the command line to the written image.
#pragma once

#include <cstdio>

#include "filter/options.h"

// Runs the filter with the given arguments: reads the image (the named file
// or standard input), dithers it and writes it to standard output. Gives 0;
// every failure is a report (pm_failure) with nothing written to standard
// output.
int cubedither_run(int argc, char** argv);

// The run from the open input to the closed output, with dither_power and
// debug_flag already set: reads the image row by row, dithering each row as
// it arrives and holding the result compactly (a byte a pixel for cubes of
// at most 256 colours, two up to 65536, else the encoded raster); once the
// input is read, checked and closed, reports any fault of memory or of the
// settings, lists the matrix when asked, then writes the image and closes
// `output`. Reports come in the order of the whole-image run: the input's
// faults first, then memory, then the settings, then writing. It owns
// `input`, which it closes on every path; `output` is left open when a
// report ends the run. With a `palette`, the image is dithered to its
// colours instead of the cube, and the shade counts and -maxval are not
// used.
struct dither_palette;
void dither_image(const run_settings& settings, std::FILE* input, std::FILE* output,
                  const dither_palette* palette = nullptr);
