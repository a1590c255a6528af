// What one reading of the input works with, from the read header to the
// closed output.
#pragma once

#include <cstdio>

#include "filter/open_input.h"
#include "filter/output/output_settings.h"
#include "filter/options.h"
#include "filter/palette/palette_file.h"
#include "imagelib/platform/worker_pool.h"
#include "imagelib/transform/pixel_source.h"
#include "imagelib/write/byte_sink.h"

struct run_context {
  const run_settings& settings;
  // The pixels to dither: the reader, its header read, or the stages over it.
  pixel_source& source;
  open_input& input;
  std::FILE* output;
  const dither_palette* palette;  // the colours of -palette, or none
  // Nothing is written before the whole input is read and checked; without
  // it, the input has been read and checked once already.
  bool hold;
  worker_pool& pool;
  // Where the output's bytes go instead of `output`, which is then neither
  // written nor closed: the library's memory.
  byte_sink* sink = nullptr;
};

// What the settings ask of the output.
inline output_settings output_of(const run_settings& settings) {
  output_settings output = {settings.png,        settings.raw,        settings.bits,
                            settings.full_scale, settings.keep_alpha, settings.bmp,
                            settings.planes,     settings.invert,     settings.lsb_first,
                            settings.bottom_up};
  output.bits_given = settings.given.bits;
  output.preview = settings.preview;
  output.panel = settings.panel;
  output.panel_cols = settings.panel_cols;
  output.panel_rows = settings.panel_rows;
  return output;
}
