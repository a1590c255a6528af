// Writing an image piece by piece, whatever its format: dithered colours,
// or palette indexes, with each pixel's opacity when alpha is written.
#pragma once

#include <cstdint>
#include <span>

#include "imagelib/vorlix.h"

// Abstract so that the run dithers into any output without knowing which:
// pnm_color_writer (PPM, PAM of RGB and alpha), one_sample_writer (PGM,
// PBM, PAM of grey or black and white, bare packed indexes) and png_writer
// implement it. Each is given its palette when it is made, and its bytes
// go to a byte_sink, which holds them or not. Calls come a batch at a
// time, never a pixel.
class image_writer {
 public:
  virtual ~image_writer() = default;

  // The next pixels of the raster, in order; every sample is at most the
  // maxval, and `opaque` (when alpha is written) gives 1 or 0 for each.
  // Rows end every `cols` pixels, so a row may come in pieces.
  virtual void write_pixels(std::span<const rgb_pixel> pixels,
                            std::span<const std::uint8_t> opaque) = 0;

  // The same for pixels given as indexes into the writer's palette.
  virtual void write_indexes(std::span<const std::uint8_t> indexes,
                             std::span<const std::uint8_t> opaque) = 0;
  virtual void write_indexes(std::span<const std::uint16_t> indexes,
                             std::span<const std::uint8_t> opaque) = 0;

  // Waits for what has been given to be encoded; false when held output
  // could not get memory: what is held is incomplete and finish() must not
  // then be called.
  virtual bool held_all() = 0;

  // Writes what is still buffered or held and ends the image. Write errors
  // are reported.
  virtual void finish() = 0;

  // Without alpha.
  void write_pixels(std::span<const rgb_pixel> pixels) { write_pixels(pixels, {}); }
  void write_indexes(std::span<const std::uint8_t> indexes) { write_indexes(indexes, {}); }
  void write_indexes(std::span<const std::uint16_t> indexes) { write_indexes(indexes, {}); }
};
