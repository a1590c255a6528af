// The filter's run over whole images, as the library's whole-image
// operations give it: read with ppm_readppm, dither with dither_pass, write
// with ppm_writeppm. The streamed run must match it byte for byte and
// report for report.
#pragma once

#include <cstdio>
#include <string>

#include "filter/options.h"

// Runs the whole-image sequence from `input` to `output` with dither_power
// and debug_flag as they are; failures are reports (pm_failure). `output`
// is flushed, not closed.
void whole_image_run(const run_settings& shades, std::FILE* input, std::FILE* output);

struct run_outcome {
  std::string out;     // what reached the output
  std::string report;  // the report line, or "" when the run succeeded
};

// Both runs over `bytes` (from memory, or from a regular file), with the
// settings given and debug_flag off; the streamed run to a palette's colours
// when one is given.
struct dither_palette;
run_outcome streamed_outcome(const std::string& bytes, std::uint32_t power,
                             const run_settings& shades, bool as_file = false,
                             const dither_palette* palette = nullptr);
run_outcome whole_image_outcome(const std::string& bytes, std::uint32_t power,
                                const run_settings& shades, bool as_file = false);
