// PNG input for the row reader, with libspng where the build has it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "imagelib/input_buffer.h"
#include "imagelib/vorlix.h"

class png_decoder;

// Frees a decoder, whose type only the PNG reader knows.
struct png_decoder_free {
  void operator()(png_decoder* png) const;
};
using png_handle = std::unique_ptr<png_decoder, png_decoder_free>;

struct png_header {
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  std::uint32_t maxval = 255;  // 65535 for 16-bit images
  bool alpha = false;          // an alpha channel or a tRNS chunk
};

// The PNG signature's first byte: no PNM starts with it.
constexpr int png_first_byte = 0x89;

// Reads the signature and the header chunks from `in`. A malformed PNG is
// reported as "PNG: <reason>"; so is any PNG in a build without libspng.
png_handle open_png(input_buffer& in, png_header& header);

// Decodes the next row when `col` is 0, then gives `out.size()` pixels of
// it from `col`: alpha into `alpha` when given, else composited over white.
void read_png(png_decoder& png, std::uint32_t row, std::uint32_t col,
              std::span<rgb_pixel> out, std::span<std::uint32_t> alpha);
