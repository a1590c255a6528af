// The stages between the reader and the dither, chosen by the settings
// once the header is read: each takes the pixels of the one below it.
#pragma once

#include <memory>
#include <vector>

#include "filter/options.h"
#include "imagelib/read/image_reader.h"
#include "imagelib/transform/pixel_source.h"

struct source_chain {
  // Bottom first; the reader itself is not among them.
  std::vector<std::unique_ptr<pixel_source>> stages;
  pixel_source* top = nullptr;

  pixel_source& source() const { return *top; }
};

// The chain over `reader` for `settings`: the reader alone when no stage
// is asked for.
source_chain build_source_chain(const run_settings& settings, image_reader& reader);
