// What a format reader knows of its image once the header has been read.
#pragma once

#include <cstdint>

#include "imagelib/transform/orientation.h"

struct image_header {
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  std::uint32_t maxval = 1;  // 1 to 65535
  bool alpha = false;        // the image has an alpha channel
  // The turn that makes the raster upright: its EXIF Orientation.
  orientation orient = upright;
};
