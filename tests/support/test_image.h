// The tests' one image generator: deterministic pixels whose samples sweep
// the whole range with some grain, and their PPM file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imagelib/vorlix.h"

struct test_image {
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  std::uint32_t maxval = 0;
  std::vector<rgb_pixel> pixels;  // row after row

  // The image as a raw P6 file (plain P3 with `plain`).
  std::string file(bool plain = false) const;
};

// Red rises across the rows' columns, green down the rows, blue is grain;
// the first pixel is (maxval, maxval, maxval) and another is black, so that
// both corners of the cube occur.
test_image make_test_image(std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval);
