// The one place where the output's writer is chosen: the format follows
// from the settings and from what the run gives it (colours, or indexes of
// a palette).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "filter/output/output_settings.h"
#include "imagelib/platform/worker_pool.h"
#include "imagelib/write/byte_sink.h"
#include "imagelib/write/image_writer.h"

// The image a writer is opened for.
struct output_image {
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  std::uint32_t maxval = 0;            // of the samples the run gives, before -fullscale
  std::span<const rgb_pixel> palette;  // the colours of the indexes; empty when given colours
  bool own_palette = false;            // a palette run's, written as greys when they are
};

// Whether an indexed PNG is written, whose rows are compressed as they come
// (so held output is kept compressed, not as indexes).
bool writes_indexed_png(const output_settings& output, const output_image& image);

// Whether the writer holds its own rows, as compact as held indexes or
// more: an indexed PNG's compressed, a BMP's packed (it writes them last
// row first).
bool writer_holds_rows(const output_settings& output, const output_image& image);

// The writer the settings ask for, its bytes to `sink`, compressing on
// `pool`: a BMP with -bmp; for indexes, bare packed indexes with -raw; an indexed PNG when
// its palette (and a clear entry for alpha) fits in 256 colours; for a
// palette run of greys a PGM, or a PBM when they are black and white (a
// PAM of grey or black and white with alpha); else, as for colours, an RGB
// or RGBA PNG, a PAM with alpha, or a PPM. -fullscale scales the palette
// and the maxval; colours given must be scaled already.
std::unique_ptr<image_writer> open_writer(const output_settings& output, const output_image& image,
                                          byte_sink& sink, worker_pool& pool);
