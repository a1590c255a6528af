// WebP input, with libwebp where the build has it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "imagelib/read/image_header.h"
#include "imagelib/read/input_buffer.h"
#include "imagelib/vorlix.h"

class webp_decoder;

// Frees a decoder, whose type only the WebP reader knows.
struct webp_decoder_free {
  void operator()(webp_decoder* webp) const;
};

class webp_reader {
 public:
  // Reads the whole file (a WebP is decoded from memory) and its header. A
  // malformed WebP is reported as "WebP: <reason>"; so is any WebP in a
  // build without libwebp. Lossy and lossless, still or animated (its first
  // frame on its canvas); maxval 255, alpha where the file says it has it.
  // Orientation and colour profiles are not applied.
  explicit webp_reader(input_buffer& in);

  image_header header() const { return head; }

  // The `out.size()` pixels from column `col` of row `row`, the next ones;
  // alpha into `alpha` when the image has it.
  void read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
            std::span<std::uint32_t> alpha);

  // After the last row: nothing is left to check.
  void finish() {}

 private:
  std::unique_ptr<webp_decoder, webp_decoder_free> webp;
  image_header head;
};
