// Reading a PNM image row by row: the header first, then the raster in
// pieces of the caller's choosing, each checked as it is read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "imagelib/input_buffer.h"
#include "imagelib/png_reader.h"
#include "imagelib/vorlix.h"

class pnm_reader {
 public:
  // Reads and checks the header of the first image of `stream`: PPM (P6,
  // P3), PGM (P5, P2), PBM (P4, P1) or PAM (P7: depth 1 to 4, tuple types
  // BLACKANDWHITE, GRAYSCALE, RGB and their _ALPHA forms), maxval 1 to
  // 65535. A PNG (known by its signature) is read too, where the build has
  // libspng: 16-bit images with maxval 65535, others 255. A malformed
  // header is reported.
  explicit pnm_reader(std::FILE* stream);

  std::uint32_t cols() const { return header.cols; }
  std::uint32_t rows() const { return header.rows; }
  // 1 for a bitmap.
  std::uint32_t maxval() const { return header.maxval; }
  // Whether the image has an alpha channel (a PAM _ALPHA tuple type).
  bool has_alpha() const { return header.alpha; }

  // The place of the next pixel of the raster.
  std::uint32_t row() const { return next_row; }
  std::uint32_t col() const { return next_col; }
  bool done() const { return next_row == header.rows; }

  // Reads the next `out.size()` pixels, which must not run past the end of
  // the current row. Grey g is read as (g, g, g); a bitmap's black is
  // (0, 0, 0) and white (1, 1, 1). Every sample is at most maxval: a sample
  // above it, junk in a plain raster and a raster that ends early are
  // reported with the row where they occur. An alpha channel is composited
  // over white (maxval in every channel), unless `alpha` is given: it then
  // receives each pixel's alpha (maxval, opaque, for an image without one)
  // and `out` the colours as they are.
  void read(std::span<rgb_pixel> out, std::span<std::uint32_t> alpha = {});

 private:
  struct pnm_header {
    char format = 0;  // the digit of the magic number, '1' to '7'; 'N' for PNG
    std::uint32_t cols = 0;
    std::uint32_t rows = 0;
    std::uint32_t maxval = 1;
    std::uint32_t depth = 1;  // samples a pixel in the raster
    bool alpha = false;       // the last sample of a pixel is its alpha

    bool plain() const { return format <= '3'; }
    bool bitmap() const { return format == '1' || format == '4'; }
    unsigned channels() const {
      return format == '7' ? depth : format == '3' || format == '6' ? 3 : 1;
    }
  };

  void read_header();
  void read_pam_header();
  std::string read_pam_word(std::size_t longest);
  std::uint32_t read_header_number(const char* name, bool last_of_raw);
  bool skip_space_and_comments();
  void read_raw(std::span<rgb_pixel> out);
  void read_pam(std::span<rgb_pixel> out, std::span<std::uint32_t> alpha);
  void read_raw_bitmap(std::span<rgb_pixel> out);
  void read_plain(std::span<rgb_pixel> out);
  std::uint32_t read_plain_sample();
  [[noreturn]] void truncated() const;
  [[noreturn]] void above_maxval() const;
  [[noreturn]] void junk() const;

  input_buffer in;
  pnm_header header;
  png_handle png;  // set for a PNG
  std::uint32_t next_row = 0;
  std::uint32_t next_col = 0;
  unsigned bitmap_bit = 0;  // bits of the current raw bitmap byte already read
};
