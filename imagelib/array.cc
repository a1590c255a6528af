/*
 * Sizes and allocates the row tables of whole images. check_image_size reports any size whose
 * pixel count, pixel bytes or table of row pointers would overflow the address space. append_rows
 * takes one uninitialised block for `count` rows and adds a pointer per row into it. pm_allocarray
 * runs both for a whole image. Each block is moved into image.blocks, so the row pointers stay
 * valid as long as the image_rows that holds them.
 */
#include "imagelib/array.h"

#include <new>

#include "imagelib/checked.h"

void check_image_size(std::uint32_t cols, std::uint32_t rows) {
  const auto pixels = checked_mul(std::uint64_t{cols}, std::uint64_t{rows});
  if (!pixels || !array_bytes(*pixels, sizeof(rgb_pixel)) ||
      !array_bytes(rows, sizeof(rgb_pixel*))) {
    pm_error("image of %u by %u pixels is too large to hold in memory", cols,
             rows);
  }
}

void image_out_of_memory(std::uint32_t cols, std::uint32_t rows) {
  pm_error("out of memory for an image of %u by %u pixels", cols, rows);
}

void append_rows(image_rows& image, std::uint32_t cols, std::uint32_t count,
                 std::uint32_t rows) {
  const std::size_t bytes =
      std::size_t{cols} * std::size_t{count} * sizeof(rgb_pixel);
  memory_block block = allocate_block(bytes);
  if (!block) {
    image_out_of_memory(cols, rows);
  }
  try {
    // Both vectors are reserved before any push_back, so the push_backs below cannot throw once
    // the block is taken, and a failed reserve becomes the same out-of-memory report.
    image.blocks.reserve(image.blocks.size() + 1);
    image.rows.reserve(image.rows.size() + count);
  } catch (const std::bad_alloc&) {
    image_out_of_memory(cols, rows);
  }
  auto* pixels = static_cast<rgb_pixel*>(block.get());
  for (std::uint32_t row = 0; row < count; ++row) {
    // Row r starts r * cols pixels into the block: with cols 100, row 2 starts at pixel 200.
    image.rows.push_back(pixels + std::size_t{row} * cols);
  }
  // The block is kept last; it owns the memory that the new row pointers address.
  image.blocks.push_back(std::move(block));
}

image_rows pm_allocarray(std::uint32_t cols, std::uint32_t rows,
                         std::size_t element_size) {
  if (element_size != sizeof(rgb_pixel)) {
    pm_error("arrays of %u-byte elements are not supported",
             static_cast<unsigned>(element_size));
  }
  check_image_size(cols, rows);
  image_rows image;
  // The whole image is one block, and `rows` serves as both the count and the size named in any
  // report.
  append_rows(image, cols, rows, rows);
  return image;
}
