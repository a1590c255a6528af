// -batch: many inputs in one process, each written to a file of its own.
#pragma once

#include <string>
#include <vector>

#include "filter/options.h"
#include "filter/palette/palette_file.h"

// Dithers each input (a file name, never standard input) with the same
// settings and palette, into `dir` under its base name with the output's
// extension (batch_names.h): written to a temporary name in `dir`, then
// renamed, so that an output is there whole or not at all. Reports, before
// any image and raised: a `dir` that is not a directory, "-" among the
// inputs, two inputs of one base name, and a fault of the settings. The
// images go to the workers, one an image at once, or one at a time on all
// of them when large (memory_policy.h). A failing image's report is the one
// its single run gives, with its name after the program's, printed in the
// order of the inputs; the others are still written, and the run gives 1.
// Gives 0 when every image is written. Nothing goes to standard output.
int run_batch(const run_settings& settings, const std::string& dir, const std::vector<std::string>& inputs,
              const dither_palette* palette);
