// TIFF input, with libtiff where the build has it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "imagelib/read/image_header.h"
#include "imagelib/read/input_buffer.h"
#include "imagelib/vorlix.h"

class tiff_decoder;

// Frees a decoder, whose type only the TIFF reader knows.
struct tiff_decoder_free {
  void operator()(tiff_decoder* tiff) const;
};

class tiff_reader {
 public:
  // Reads the first image's directory, from a regular file where it lies,
  // from any other input once it is held whole (libtiff seeks); later images are not read. A
  // malformed TIFF, or one of a kind not read, is reported as
  // "TIFF: <reason>"; so is any TIFF in a build without libtiff. Read are
  // bilevel and grey of 1, 2, 4, 8 and 16 bits, palette of 1 to 8 bits,
  // RGB of 8 and 16 bits, contiguous or planar, in strips or tiles, with
  // an alpha sample (associated alpha is divided out), and YCbCr in JPEG
  // as RGB. Grey gives (g, g, g); maxval is that of the samples (a
  // palette 255, its 16-bit entries rounded to 8 bits as ImageMagick does).
  // The Orientation tag is in the header, not applied; colour profiles
  // are not applied.
  explicit tiff_reader(input_buffer& in);

  image_header header() const { return head; }

  // The `out.size()` pixels from column `col` of row `row`, the next ones.
  void read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
            std::span<std::uint32_t> alpha);

  // After the last row: nothing of the file is left to check.
  void finish();

 private:
  std::unique_ptr<tiff_decoder, tiff_decoder_free> tiff;
  image_header head;
};
