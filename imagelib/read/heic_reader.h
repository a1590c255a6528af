// HEIC input, with libheif where the build has it and its libheif decodes
// HEVC.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "imagelib/read/image_header.h"
#include "imagelib/read/input_buffer.h"
#include "imagelib/vorlix.h"

class heic_decoder;

// Whether this build reads HEIC: it has libheif, and its libheif an HEVC
// decoder.
bool heic_readable();

// Frees a decoder, whose type only the HEIC reader knows.
struct heic_decoder_free {
  void operator()(heic_decoder* heic) const;
};

class heic_reader {
 public:
  // Reads the whole file (libheif reads from memory) and the boxes of its
  // primary image. A malformed HEIC is reported as "HEIC: <reason>"; so is
  // any HEIC in a build without libheif, or whose libheif has no HEVC
  // decoder. The primary image is decoded whole at the first row, turned
  // and mirrored as its boxes say (so the header's orientation is upright);
  // maxval 255, or 65535 for more than 8 bits; alpha where it has an alpha
  // image. Colour profiles are not applied.
  explicit heic_reader(input_buffer& in);

  image_header header() const { return head; }

  // The `out.size()` pixels from column `col` of row `row`, the next ones;
  // alpha into `alpha` when the image has it.
  void read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
            std::span<std::uint32_t> alpha);

  // After the last row: nothing is left to check.
  void finish() {}

 private:
  std::unique_ptr<heic_decoder, heic_decoder_free> heic;
  image_header head;
};
