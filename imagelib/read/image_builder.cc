#include "imagelib/read/image_builder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imagelib/array.h"
#include "imagelib/memory_policy.h"

image_builder::image_builder(std::uint32_t cols, std::uint32_t rows)
    : cols(cols),
      rows(rows),
      long_rows(std::uint64_t{cols} * sizeof(rgb_pixel) > memory_policy::long_row_bytes) {}

rgb_pixel* image_builder::room(std::uint32_t row, std::uint32_t col, std::size_t count) {
  if (long_rows) {
    if (std::size_t{col} + count > long_capacity) grow_long_row(col, col + count);
  } else if (col == 0) {
    if (row == image.rows.size()) {
      // Start near the first block size, then double the rows held.
      const std::uint64_t row_bytes = std::uint64_t{cols} * sizeof(rgb_pixel);
      const std::uint64_t first =
          std::max<std::uint64_t>(1, memory_policy::rows_first_bytes / row_bytes);
      const std::uint64_t added =
          std::min<std::uint64_t>(std::max<std::uint64_t>(first, row), rows - row);
      append_rows(image, cols, static_cast<std::uint32_t>(added), rows);
    }
    current = image[row];
  }
  rgb_pixel* place = current + col;
  if (long_rows && col + count == cols) {
    // The row is complete: it joins the image as a block of its own.
    try {
      image.blocks.push_back(std::move(long_block));
      image.rows.push_back(current);
    } catch (const std::bad_alloc&) {
      image_out_of_memory(cols, rows);
    }
    long_block.reset();
    long_capacity = 0;
  }
  return place;
}

// A long row starts at the long-row size and doubles as its data arrives;
// the pixels so far move with it.
void image_builder::grow_long_row(std::size_t filled, std::size_t needed) {
  const std::size_t capacity = std::min<std::size_t>(
      cols, std::max({needed, 2 * long_capacity,
                      memory_policy::long_row_bytes / sizeof(rgb_pixel)}));
  memory_block grown = allocate_block(capacity * sizeof(rgb_pixel));
  if (!grown) image_out_of_memory(cols, rows);
  auto* pixels = static_cast<rgb_pixel*>(grown.get());
  if (filled != 0) std::memcpy(pixels, current, filled * sizeof(rgb_pixel));
  long_block = std::move(grown);
  long_capacity = capacity;
  current = pixels;
}

image_rows image_builder::finish() { return std::move(image); }
