// Whether a run reads its input twice rather than hold its output.
#pragma once

#include "filter/options.h"
#include "filter/palette/palette_file.h"
#include "imagelib/transform/pixel_source.h"

// True for a regular file (`rereadable`: its place can be found and
// returned to) whose held output would pass -hold's limit: it is read once
// to check it, keeping nothing, then again to dither it and write the
// output as it is made.
bool reads_twice(const run_settings& settings, const pixel_source& source,
                 const dither_palette* palette, bool rereadable);
