// A stage that resizes the pixels of the one below it: scaled in linear
// light by a separable kernel, alpha premultiplied, and placed in (or
// cropped to) the output by a resize_geometry. Streamed: each input row is
// resampled across as it is read, into a ring of as many rows as the
// kernel takes down, so that it holds an output row and a few input rows,
// never the image. Its samples are sRGB codes at maxval 65535, so that the
// dither gets all the precision the kernel made.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imagelib/transform/pixel_source.h"
#include "imagelib/transform/resample_axis.h"
#include "imagelib/transform/resize_geometry.h"

class resampled_source final : public pixel_source {
 public:
  // The geometry is planned for the image `below` gives, or for a larger
  // one of the same shape (a JPEG shrunk as it is decoded): the scale
  // follows from the sizes. `background` (at maxval 65535) fills what the
  // image does not cover. Memory that cannot be had raises std::bad_alloc.
  resampled_source(pixel_source& below, const resize_geometry& geometry, rgb_pixel background,
                   resample_filter filter = resample_filter::lanczos3);

  std::uint32_t cols() const override { return geometry.out_cols; }
  std::uint32_t rows() const override { return geometry.out_rows; }
  std::uint32_t maxval() const override { return 65535; }
  bool has_alpha() const override { return channels == 4; }
  bool decompresses() const override { return true; }
  std::uint32_t row() const override { return next_row; }
  std::uint32_t col() const override { return next_col; }
  std::size_t segment_size() const override;
  void read(std::span<rgb_pixel> out, std::span<std::uint32_t> alpha = {}) override;
  void skip_rest() override;

 private:
  // The output row `next_row`, into `out_row` and `out_alpha`; the input
  // is read to its end before the last one is handed out.
  void make_row();
  // Reads the next input row; resampled across into the ring when
  // `needed`.
  void take_input_row(bool needed);

  pixel_source& below;
  resize_geometry geometry;
  rgb_pixel background;
  std::uint32_t channels;
  // The output columns and rows the scaled image covers: [first, end).
  std::uint32_t first_col = 0, end_col = 0, first_row = 0, end_row = 0;
  axis_taps across;
  axis_taps down;
  std::vector<std::uint16_t> linear;     // of each input code
  const std::vector<std::uint16_t>& encode;  // 16-bit linear to sRGB codes
  std::vector<rgb_pixel> in_row;
  std::vector<std::uint32_t> in_alpha;
  std::vector<std::uint16_t> in_linear;  // the input row, premultiplied
  std::vector<std::int32_t> ring;        // `down.taps` rows across, 16-bit, by row modulo
  std::uint32_t next_in_row = 0;
  std::vector<std::int32_t> sums;
  std::vector<rgb_pixel> out_row;
  std::vector<std::uint32_t> out_alpha;
  std::uint32_t next_row = 0;
  std::uint32_t next_col = 0;
};
