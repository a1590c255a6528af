// Palette plans kept across the images of one process: a batch makes the
// tables and lists of a maxval once, and every image after reads them and
// fills the same lists (which are safe to share between threads).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "filter/palette/palette_plan.h"

struct kept_palette_plans {
  std::mutex lock;
  std::map<std::uint32_t, palette_plan> by_maxval;  // one palette and setting of linear light
};

// plan_palette's plan for an image `cols` wide: the kept one of `maxval`,
// with this image's placement of the thresholds, when there is one; else
// one made now and kept. The palette and `linear` must be those of every
// plan kept.
palette_plan kept_palette_plan(kept_palette_plans& kept, std::uint32_t cols, std::uint32_t maxval,
                               const dither_palette& palette, bool linear);
