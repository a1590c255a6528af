// Reading any image the build knows, row by row: the format is known by
// its signature, the size limit is applied once, and the raster is handed
// out in pieces, each checked as it is read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <variant>
#include <vector>

#include "imagelib/read/bmp_reader.h"
#include "imagelib/read/heic_reader.h"
#include "imagelib/read/image_header.h"
#include "imagelib/read/input_buffer.h"
#include "imagelib/read/jpeg_reader.h"
#include "imagelib/read/png_reader.h"
#include "imagelib/read/pnm_reader.h"
#include "imagelib/read/tiff_reader.h"
#include "imagelib/read/webp_reader.h"
#include "imagelib/transform/pixel_source.h"
#include "imagelib/vorlix.h"

class image_reader final : public pixel_source {
 public:
  // Reads and checks the header of the first image of `stream`: PNM or PAM,
  // BMP, and PNG, JPEG and TIFF where the build has their libraries. Bytes of no image
  // format, a format this build does not read, a malformed header and an
  // image too large to hold in memory are reported. Every byte read is
  // also taken by `digest`, when given.
  explicit image_reader(std::FILE* stream, read_digest* digest = nullptr);
  image_reader(const image_reader&) = delete;
  image_reader& operator=(const image_reader&) = delete;

  std::uint32_t cols() const override { return head.cols; }
  std::uint32_t rows() const override { return head.rows; }
  // 1 for a bitmap.
  std::uint32_t maxval() const override { return head.maxval; }
  // Whether the image has an alpha channel (a PAM _ALPHA tuple type, a PNG
  // alpha channel or tRNS chunk).
  bool has_alpha() const override { return head.alpha; }
  // Whether its rows are decompressed (PNG, JPEG), which costs far more
  // than the pixel work of a cheap dither.
  bool decompresses() const override { return !std::holds_alternative<pnm_reader>(format); }

  // The turn that makes the raster upright: a JPEG's EXIF Orientation, a
  // PNG's eXIf chunk's; upright when there is none, and for PNM.
  ::orientation orientation() const { return head.orient; }

  // The place of the next pixel of the raster.
  std::uint32_t row() const override { return next_row; }
  std::uint32_t col() const override { return next_col; }

  // The pixels a reader's piece holds: the row, or memory_policy's segment
  // when the row is longer.
  std::size_t segment_size() const override;

  // Reads the next `out.size()` pixels, which must not run past the end of
  // the current row. Every sample is at most maxval; faults are reported
  // with the row where they occur. An alpha channel is composited over
  // white (maxval in every channel), unless `alpha` is given: it then
  // receives each pixel's alpha (maxval, opaque, for an image without one)
  // and `out` the colours as they are. After the last row, what follows
  // the raster in the format (a PNG's chunks to its end, a JPEG's markers)
  // is checked too, and then `after_last` called, when it is set.
  void read(std::span<rgb_pixel> out, std::span<std::uint32_t> alpha = {}) override;

  // Reads and checks the rest of the raster, keeping nothing.
  void skip_rest() override;

  // Before the first pixel: a JPEG decodes at 1/2, 1/4 or 1/8 of its size
  // where that is still at least `cols` by `rows`; cols() and rows() then
  // give the decoded size. Other formats are left as they are.
  void shrink_to_at_least(std::uint32_t cols, std::uint32_t rows);

  // Before the first pixel, for a run on workers: a PNG's image data is
  // inflated on a thread of its own ahead of the rows read (the same rows,
  // the same faults at the same rows). Other formats are left as they are.
  void decode_on_second_thread();

  // A last check of the input once the whole image has been read, before
  // its last pixels are handed out: a report from it ends the run.
  std::function<void()> after_last;

 private:
  input_buffer in;
  std::variant<std::monostate, pnm_reader, png_reader, jpeg_reader, bmp_reader, tiff_reader, webp_reader,
               heic_reader>
      format;
  image_header head;
  std::uint32_t next_row = 0;
  std::uint32_t next_col = 0;
  std::vector<std::uint32_t> scratch_alpha;  // alpha that is composited away
};
