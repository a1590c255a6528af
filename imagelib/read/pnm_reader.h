// PNM and PAM input: the header first, then the raster in pieces of the
// caller's choosing, each checked as it is read.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "imagelib/read/image_header.h"
#include "imagelib/read/input_buffer.h"
#include "imagelib/vorlix.h"

class pnm_reader {
 public:
  // Reads and checks the header of the first image of `in`: PPM (P6, P3),
  // PGM (P5, P2), PBM (P4, P1) or PAM (P7: depth 1 to 4, tuple types
  // BLACKANDWHITE, GRAYSCALE, RGB and their _ALPHA forms), maxval 1 to
  // 65535. A malformed header is reported.
  explicit pnm_reader(input_buffer& in);

  image_header header() const {
    return {format.cols, format.rows, format.maxval, format.alpha};
  }

  // Reads the `out.size()` pixels from column `col` of row `row`, the next
  // ones of the raster, not past the end of the row. Grey g is read as
  // (g, g, g); a bitmap's black is (0, 0, 0) and white (1, 1, 1). A sample
  // above maxval, junk in a plain raster and a raster that ends early are
  // reported with the row. An image with alpha gives it in `alpha`, which
  // is then as long as `out`.
  void read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
            std::span<std::uint32_t> alpha);

  // Nothing after the raster is read.
  void finish() {}

 private:
  struct pnm_format {
    char magic = 0;  // the digit of the magic number, '1' to '7'
    std::uint32_t cols = 0;
    std::uint32_t rows = 0;
    std::uint32_t maxval = 1;
    std::uint32_t depth = 1;  // samples a pixel in the raster
    bool alpha = false;       // the last sample of a pixel is its alpha

    bool plain() const { return magic <= '3'; }
    bool bitmap() const { return magic == '1' || magic == '4'; }
    unsigned channels() const {
      return magic == '7' ? depth : magic == '3' || magic == '6' ? 3 : 1;
    }
  };

  void read_header();
  void read_pam_header();
  std::string read_pam_word(std::size_t longest);
  std::uint32_t read_header_number(const char* name, bool last_of_raw);
  bool skip_space_and_comments();
  void read_raw(std::span<rgb_pixel> out);
  void read_pam(std::span<rgb_pixel> out, std::span<std::uint32_t> alpha);
  void read_raw_bitmap(std::uint32_t col, std::span<rgb_pixel> out);
  void read_plain(std::span<rgb_pixel> out);
  std::uint32_t read_plain_sample();
  [[noreturn]] void truncated() const;
  [[noreturn]] void above_maxval() const;
  [[noreturn]] void junk() const;

  input_buffer& in;
  pnm_format format;
  std::uint32_t row = 0;    // the row being read, for reports
  unsigned bitmap_bit = 0;  // bits of the current raw bitmap byte already read
};
