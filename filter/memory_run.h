// Runs of the engine over pixels in memory, for the library: the settings
// checked and the palette read once, in a plan, and each image dithered
// from a memory_source into the caller's room by the program's own target,
// batches and writers. Faults are raised as the program's reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "filter/options.h"
#include "filter/palette/palette_file.h"
#include "imagelib/transform/memory_source.h"

// The target and pool of a plan's last image, kept for the next of the same
// width, maxval and worker count.
struct kept_target;

struct memory_plan {
  run_settings settings;  // with a panel's settings applied
  std::optional<dither_palette> palette;
  // What every image's target has: its colours (by code), their maxval and
  // count, and whether the results are indexes.
  std::vector<rgb_pixel> colors;
  std::uint32_t maxval = 0;
  std::size_t color_count = 0;
  bool indexed = false;
  bool coded = false;  // a palette whose entries give codes
  // Changed only by runs, which take turns.
  std::shared_ptr<kept_target> kept;
};

// Checks `settings` in the program's order (as -raw's output, which is what
// the library packs) and reads the palette; the first fault is raised.
memory_plan plan_memory_run(run_settings settings);

// Dithers `image` into `out`: indexes of 1 or 2 bytes (color_count at
// most 256 or not), or colours of 3 samples of 1 byte (maxval at most 255)
// or 2. `out` holds cols × rows of them.
void dither_memory_indexes(const memory_plan& plan, const memory_image& image, void* out);
void dither_memory_colors(const memory_plan& plan, const memory_image& image, void* out);

// The bytes -raw writes for an image of `cols` by `rows` with the plan's
// packing; 0 when -raw would report it or the count does not fit.
std::size_t raw_bytes(const memory_plan& plan, std::uint32_t cols, std::uint32_t rows);

// The bytes -raw writes for `image`, with the plan's packing.
std::vector<unsigned char> dither_memory_raw(const memory_plan& plan, const memory_image& image);
