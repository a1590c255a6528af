// libspng's row path: the rows of every PNG the own row path does not
// take (png_direct_rows.h), decoded by libspng to RGBA (RGB for opaque
// 8-bit images), colour keys and palettes applied. A non-interlaced
// image's rows come a row at a time; an interlaced image's, which come in
// seven passes, are decoded whole into memory that is touched as it fills.
#pragma once

#include <spng.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "imagelib/platform/memory_block.h"
#include "imagelib/vorlix.h"

// libspng's code of a fault (0 for none), and the row it was found at.
struct png_row_fault {
  int code = 0;
  std::uint32_t row = 0;
};

class png_libspng_rows {
 public:
  // The rows of the image that `ctx` has read the header of: `cols` by
  // `rows` pixels, 16-bit ones when `sixteen`, with alpha when `alpha`.
  png_libspng_rows(spng_ctx* ctx, std::uint32_t cols, std::uint32_t rows, bool sixteen, bool alpha,
                   bool interlaced);

  // Starts libspng's decoding: 0, or libspng's code of the fault.
  int start();

  bool interlaced() const { return passes; }

  // Non-interlaced: decodes the next row. 0, or libspng's code of the
  // fault.
  int next_row();

  // Interlaced: the rows of all seven passes, each into its place in the
  // whole image, up to the end of the image data. Without memory for the
  // whole image, the passes go through one row (whole() is then false);
  // without memory for that row, the run ends as out of memory.
  png_row_fault decode_passes();
  bool whole() const { return static_cast<bool>(image); }

  // The `out.size()` pixels from column `col` of row `row`, which has been
  // decoded; alpha into `alpha` when the image has it.
  void convert(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
               std::span<std::uint32_t> alpha) const;

 private:
  spng_ctx* ctx;
  std::uint32_t cols;
  std::uint32_t rows;
  bool sixteen;
  bool alpha;
  bool passes;               // interlaced
  std::size_t channels;      // decoded samples a pixel: RGBA, or RGB for 8-bit opaque images
  std::size_t row_bytes;
  std::vector<unsigned char> line;  // the current row, not interlaced
  memory_block image;               // an interlaced image, decoded at once
};
