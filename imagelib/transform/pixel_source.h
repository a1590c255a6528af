// Where the dither takes its pixels from: the image reader itself, or a
// stage over it that turns, resizes or tones the raster. Each hands the
// raster out in pieces of one row at most, in raster order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "imagelib/vorlix.h"

class pixel_source {
 public:
  virtual ~pixel_source() = default;

  virtual std::uint32_t cols() const = 0;
  virtual std::uint32_t rows() const = 0;
  // 1 to 65535; every sample handed out is at most this.
  virtual std::uint32_t maxval() const = 0;
  // Whether there is an alpha channel to keep.
  virtual bool has_alpha() const = 0;
  // Whether producing the raster costs far more than the pixel work of a
  // cheap dither (decompression, resampling).
  virtual bool decompresses() const = 0;

  // The place of the next pixel.
  virtual std::uint32_t row() const = 0;
  virtual std::uint32_t col() const = 0;
  bool done() const { return row() == rows(); }

  // The most pixels one piece holds: the row, or a segment of it.
  virtual std::size_t segment_size() const = 0;
  // The size of the next piece for a buffer of `room` pixels: the rest of
  // the current row, at most `room`.
  std::size_t next_piece(std::size_t room) const {
    return std::min<std::size_t>(cols() - col(), room);
  }

  // Hands out the next `out.size()` pixels, which must not run past the end
  // of the current row. With `alpha`, it receives each pixel's alpha
  // (maxval where there is none) and `out` the colours as they are;
  // without it, alpha is composited over white.
  virtual void read(std::span<rgb_pixel> out, std::span<std::uint32_t> alpha = {}) = 0;

  // Reads and checks the rest, keeping nothing.
  virtual void skip_rest() = 0;

  // The bytes this stage and those below it hold of the whole raster (a
  // reader streams its rows: 0).
  virtual std::uint64_t held_bytes() const { return 0; }

 protected:
  pixel_source() = default;
  pixel_source(const pixel_source&) = default;
  pixel_source& operator=(const pixel_source&) = default;
};
