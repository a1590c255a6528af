// A caller's buffer of 8- or 16-bit RGB or RGBA pixels as the stage the
// dither reads from, for the library. Its rows may be a band of a larger
// image: they are handed out with their place in it, so that the matrix
// stays where the whole image has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "imagelib/transform/pixel_source.h"

// The layout of the buffer, checked by the caller: every sample at most
// `maxval`, `stride` at least a row's bytes.
struct memory_image {
  const unsigned char* pixels = nullptr;
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  std::size_t stride = 0;       // bytes from one row to the next
  std::uint32_t channels = 3;   // 3 (RGB) or 4 (RGBA)
  std::uint32_t bytes = 1;      // a sample's: 1, or 2 in host order
  std::uint32_t maxval = 255;
  std::uint32_t first_row = 0;  // the place of the buffer's first row
};

// The first sample above the maxval, as a report naming its place.
void check_memory_samples(const memory_image& image);

class memory_source final : public pixel_source {
 public:
  explicit memory_source(const memory_image& image) : image(image), at_row(image.first_row) {}

  // The rows handed out are those of the image from first_row on: rows()
  // is first_row + the buffer's rows.
  std::uint32_t cols() const override { return image.cols; }
  std::uint32_t rows() const override { return image.first_row + image.rows; }
  std::uint32_t maxval() const override { return image.maxval; }
  bool has_alpha() const override { return image.channels == 4; }
  bool decompresses() const override { return false; }
  std::uint32_t row() const override { return at_row; }
  std::uint32_t col() const override { return at_col; }
  std::size_t segment_size() const override { return image.cols; }
  void read(std::span<rgb_pixel> out, std::span<std::uint32_t> alpha = {}) override;
  void skip_rest() override;

 private:
  memory_image image;
  std::uint32_t at_row;
  std::uint32_t at_col = 0;
};
