// An image in any format the library reads (PNM, PAM, PNG), decoded from
// bytes in memory with its alpha, for checking what the filter wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imagelib/vorlix.h"

struct decoded_image {
  std::uint32_t cols = 0, rows = 0, maxval = 0;
  bool alpha = false;
  std::vector<rgb_pixel> pixels;    // row after row
  std::vector<std::uint32_t> alphas;  // one a pixel when `alpha`
};

// Raises the reader's report when the bytes are not a good image.
decoded_image decode_image(const std::string& bytes);

// A PNG's bit depth and colour type, from its header chunk.
inline unsigned png_bit_depth(const std::string& png) {
  return static_cast<unsigned char>(png.at(24));
}
inline unsigned png_color_type(const std::string& png) {
  return static_cast<unsigned char>(png.at(25));
}
