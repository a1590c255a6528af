// Where the reader puts the pixels it parses, so that memory follows the
// data that actually arrives rather than what a header claims.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagelib/vorlix.h"

struct raster_target {
  enum class mode {
    whole,     // the rows exist already: the data is known to be there
    growing,   // rows are added as their data arrives
    checking,  // the data is known to be short: parse into scratch only,
               // to find and report the exact fault
  };

  raster_target(image_rows& image, std::uint32_t cols, std::uint32_t rows, mode how);

  // Starts row `row`; rows are started in order from 0.
  void begin_row(std::uint32_t row);

  // Room for `count` pixels (at most `chunk_pixels`) from column `col` of
  // the current row; columns are filled in order.
  rgb_pixel* at(std::uint32_t col, std::size_t count) {
    if (how == mode::checking) return static_cast<rgb_pixel*>(scratch.get());
    if (wide_row && std::size_t{col} + count > wide_capacity) grow_wide_row(col, col + count);
    return current + col;
  }

  // Ends the raster: the last row is in place.
  void finish();

  static constexpr std::size_t chunk_pixels = 16 * 1024;

  // Rows of more bytes than this, read from a stream of unknown size, grow
  // with their data instead of being allocated whole.
  static constexpr std::size_t wide_row_bytes = 16u << 20;

 private:
  void grow_wide_row(std::size_t filled, std::size_t needed);
  void keep_wide_row();

  image_rows& image;
  std::uint32_t cols;
  std::uint32_t rows;
  mode how;
  bool wide_row = false;
  rgb_pixel* current = nullptr;
  memory_block wide_block;
  std::size_t wide_capacity = 0;
  memory_block scratch;
};
