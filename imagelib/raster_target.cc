/*
 * Supplies memory for parsed pixels, one row at a time: begin_row() for each row in order, at()
 * for its columns, finish() at the end. Whole mode appends every row at once, and checking mode
 * hands out one scratch block. Growing mode appends rows in batches as they are reached. In that
 * mode a row over wide_row_bytes gets its own growing block, which joins the image at the next
 * begin_row() or at finish().
 */
#include "imagelib/raster_target.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imagelib/array.h"

raster_target::raster_target(image_rows& image, std::uint32_t cols,
                             std::uint32_t rows, mode how)
    : image(image), cols(cols), rows(rows), how(how) {
  if (how == mode::whole) append_rows(image, cols, rows, rows);
  if (how == mode::checking) {
    scratch = allocate_block(chunk_pixels * sizeof(rgb_pixel));
    if (!scratch) image_out_of_memory(cols, rows);
  }
  wide_row = how == mode::growing &&
             std::uint64_t{cols} * sizeof(rgb_pixel) > wide_row_bytes;
}

void raster_target::begin_row(std::uint32_t row) {
  if (how == mode::whole) {
    current = image[row];
    return;
  }
  if (how == mode::checking) return;
  if (wide_row) {
    keep_wide_row();
    return;
  }
  if (row == image.rows.size()) {
    // Start near 2 MiB, then double the rows held.
    const std::uint64_t row_bytes = std::uint64_t{cols} * sizeof(rgb_pixel);
    // The first batch is about 2 MiB of rows, and at least one row; each later batch adds as many
    // rows as already exist. With 4096-byte rows this gives 512 rows at row 0, 512 more at 512 and
    // 1024 at 1024, never past `rows`.
    const std::uint64_t first = std::max<std::uint64_t>(1, (2u << 20) / row_bytes);
    const std::uint64_t count =
        std::min<std::uint64_t>(std::max<std::uint64_t>(first, row), rows - row);
    append_rows(image, cols, static_cast<std::uint32_t>(count), rows);
  }
  current = image[row];
}

void raster_target::finish() {
  if (wide_row) keep_wide_row();
}

// A wide row starts small and doubles as its data arrives; the pixels so
// far move with it.
void raster_target::grow_wide_row(std::size_t filled, std::size_t needed) {
  // The new capacity is at least the request, twice the old capacity and wide_row_bytes of pixels,
  // but no more than the row; the `filled` pixels before the requested column move along.
  const std::size_t capacity =
      std::min<std::size_t>(cols, std::max({needed, 2 * wide_capacity,
                                            wide_row_bytes / sizeof(rgb_pixel)}));
  memory_block grown = allocate_block(capacity * sizeof(rgb_pixel));
  if (!grown) image_out_of_memory(cols, rows);
  auto* pixels = static_cast<rgb_pixel*>(grown.get());
  if (filled != 0) std::memcpy(pixels, current, filled * sizeof(rgb_pixel));
  wide_block = std::move(grown);
  wide_capacity = capacity;
  current = pixels;
}

// A wide row that never got a block adds no row. Otherwise its block and row pointer move into the
// image, and a failed push_back is reported as lack of memory.
void raster_target::keep_wide_row() {
  if (!wide_block) return;
  try {
    image.blocks.push_back(std::move(wide_block));
    image.rows.push_back(current);
  } catch (const std::bad_alloc&) {
    image_out_of_memory(cols, rows);
  }
  wide_block.reset();
  wide_capacity = 0;
  current = nullptr;
}
