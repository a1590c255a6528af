// JPEG input, with libjpeg where the build has it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "imagelib/read/image_header.h"
#include "imagelib/read/input_buffer.h"
#include "imagelib/vorlix.h"

class jpeg_decoder;

// Frees a decoder, whose type only the JPEG reader knows.
struct jpeg_decoder_free {
  void operator()(jpeg_decoder* jpeg) const;
};

class jpeg_reader {
 public:
  // Reads the markers up to the first scan. A malformed JPEG is reported
  // as "JPEG: <reason>"; so is any JPEG in a build without libjpeg. Grey
  // images give (g, g, g), YCbCr and RGB images their RGB, CMYK and YCCK
  // images RGB from their inks; maxval 255, no alpha. The orientation of
  // the first EXIF APP1 marker is in the header, not applied; colour
  // profiles are not applied.
  explicit jpeg_reader(input_buffer& in);

  image_header header() const { return head; }

  // Before the first row: decodes at 1/2, 1/4 or 1/8 of the size, the
  // smallest that is still at least `cols` by `rows`, if one is; the header
  // then gives the decoded size.
  void shrink_to_at_least(std::uint32_t cols, std::uint32_t rows);

  // The `out.size()` pixels from column `col` of row `row`, the next ones.
  void read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
            std::span<std::uint32_t> alpha);

  // After the last row: the rest of the file, to its end marker, is checked.
  void finish();

 private:
  std::unique_ptr<jpeg_decoder, jpeg_decoder_free> jpeg;
  image_header head;
};
