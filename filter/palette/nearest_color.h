// The nearest colour of a palette to a point of the working space, by
// squared distance, ties to the lowest index.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Palette colours as working values, 0 to working_top a channel.
inline constexpr std::int32_t working_top = 16383;

struct working_color {
  std::int32_t red = 0, green = 0, blue = 0;
};

// A handful of colours is scanned whole. Larger palettes also get a grid of
// 32 cells a side over the working space; each cell, when first searched,
// keeps the colours that can be nearest to a point in it (or, when there
// are too many of those, is scanned whole). The answer is the scan's.
struct nearest_search {
  std::vector<std::int32_t> red, green, blue;
  bool grid = false;
  std::vector<std::uint32_t> cell_first;  // into `candidates`; unfilled or scanned marks
  std::vector<std::uint8_t> cell_count;
  std::vector<std::uint16_t> candidates;
};

nearest_search make_nearest_search(std::span<const working_color> colors);

// The index of the colour nearest to (red, green, blue), any point: the
// working space's, or one outside it that an accumulated error reaches.
std::uint32_t nearest_color(nearest_search& search, std::int32_t red, std::int32_t green,
                            std::int32_t blue);

// The same by scanning every colour: the reference the grid must match.
std::uint32_t nearest_color_scan(const nearest_search& search, std::int32_t red,
                                 std::int32_t green, std::int32_t blue);
