// BMP input, read by our own code: the file and info headers, the palette,
// then the rows, top row first whatever order the file stores them in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imagelib/read/bmp_layout.h"
#include "imagelib/read/image_header.h"
#include "imagelib/read/input_buffer.h"
#include "imagelib/vorlix.h"

class bmp_reader {
 public:
  // Reads and checks the headers and the palette, up to the pixel data:
  // BITMAPCOREHEADER, BITMAPINFOHEADER and its V2 to V5 forms; 1, 4 and
  // 8-bit indexes (also RLE8 and RLE4), 16 and 32-bit pixels (5-5-5, or the
  // masks of BI_BITFIELDS) and 24-bit ones. A malformed header is reported
  // as "BMP: <reason>". Samples are 8 bits (maxval 255); alpha only where
  // a BI_BITFIELDS alpha mask gives it.
  explicit bmp_reader(input_buffer& in);

  image_header header() const { return {layout.cols, layout.rows, 255, layout.alpha_mask.bits != 0}; }

  // The `out.size()` pixels from column `col` of row `row` (the top row is
  // 0), the next ones. A file stored bottom-up, or compressed, is read
  // whole (its stored bytes, or its RLE indexes) at the first pixel; a
  // top-down one row by row. Data that ends early, an index beyond the
  // palette and RLE that runs off a row or the image are reported with
  // the row where they are.
  void read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
            std::span<std::uint32_t> alpha);

  // Whatever follows the pixel data is not read.
  void finish() {}

 private:
  void check_stored_size() const;
  void hold_stored_rows();
  void decode_rle();
  std::span<const unsigned char> row_bytes_for(std::uint32_t row, std::uint32_t col, std::size_t count);
  [[noreturn]] void ends_early(std::uint64_t stored_rows_read) const;

  input_buffer& in;
  bmp_layout layout;
  std::size_t row_bytes = 0;  // a stored row with its padding (RLE: one index a pixel); 0: all too large
  bool rle = false;           // RLE8 or RLE4, decoded to one index a pixel
  bool held = false;          // the rows are held whole, read at the first pixel
  std::vector<std::vector<unsigned char>> held_blocks;  // a bottom-up file's stored rows, `block_rows` a block
  std::uint32_t block_rows = 1;
  std::vector<unsigned char> stored;    // an RLE file's indexes
  std::vector<unsigned char> blank_row; // index 0 across a row that RLE data left out
  std::vector<unsigned char> row_data;  // the bytes of the current row that have arrived (top-down)
};
