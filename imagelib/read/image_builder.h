// A whole image built from the reader's row segments, with memory that
// follows the data as it arrives (case 4 of memory_policy.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagelib/vorlix.h"

class image_builder {
 public:
  // For an image of `cols` by `rows` pixels that has passed check_image_size.
  image_builder(std::uint32_t cols, std::uint32_t rows);

  // Room for the `count` pixels from column `col` of row `row`, the next
  // ones in reading order. Memory that cannot be had is reported.
  rgb_pixel* room(std::uint32_t row, std::uint32_t col, std::size_t count);

  // The image, once every row has been filled.
  image_rows finish();

 private:
  void grow_long_row(std::size_t filled, std::size_t needed);

  image_rows image;
  std::uint32_t cols;
  std::uint32_t rows;
  bool long_rows;
  rgb_pixel* current = nullptr;
  memory_block long_block;
  std::size_t long_capacity = 0;
};
