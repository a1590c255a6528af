// The tests' own turn of a raster, written out case by case from what
// EXIF's Orientation values say (where the stored first row and first
// column belong in the picture), to check the program's turns against.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

template <class Pixel>
struct turned_raster {
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  std::vector<Pixel> pixels;
};

// `pixels` (`cols` by `rows`, row after row) made upright for Orientation
// `code`, 1 to 8.
template <class Pixel>
turned_raster<Pixel> turned_pixels(const std::vector<Pixel>& pixels, std::uint32_t cols,
                                   std::uint32_t rows, int code) {
  const bool swap = code >= 5;
  turned_raster<Pixel> out;
  out.cols = swap ? rows : cols;
  out.rows = swap ? cols : rows;
  out.pixels.reserve(pixels.size());
  const std::uint32_t c = cols - 1, r = rows - 1;
  for (std::uint32_t y = 0; y < out.rows; ++y) {
    for (std::uint32_t x = 0; x < out.cols; ++x) {
      std::pair<std::uint32_t, std::uint32_t> s;  // stored column, row
      switch (code) {
        case 2: s = {c - x, y}; break;          // top right: mirrored
        case 3: s = {c - x, r - y}; break;      // bottom right: half a turn
        case 4: s = {x, r - y}; break;          // bottom left: upside down
        case 5: s = {y, x}; break;              // left top: the main diagonal
        case 6: s = {y, r - x}; break;          // right top: a quarter clockwise
        case 7: s = {c - y, r - x}; break;      // right bottom: the other diagonal
        case 8: s = {c - y, x}; break;          // left bottom: a quarter back
        default: s = {x, y}; break;
      }
      out.pixels.push_back(pixels[std::size_t{s.second} * cols + s.first]);
    }
  }
  return out;
}
