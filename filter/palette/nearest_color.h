// The nearest colour of a palette to a point of the working space, by
// squared distance, ties to the lowest index.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Palette colours as working values, 0 to working_top a channel.
inline constexpr std::int32_t working_top = 16383;

struct working_color {
  std::int32_t red = 0, green = 0, blue = 0;
};

// The grid of a larger palette; its layout is private to nearest_color.cc.
struct nearest_grid;

// A handful of colours is scanned whole. Larger palettes also get a grid of
// 32 cells a side over the working space; each cell, when first searched,
// keeps the colours that can be nearest to a point in it (or, when there
// are too many of those, is scanned whole). The answer is the scan's.
//
// A search is read-only once made: any number of threads search one at
// once through a const reference. The grid's cells are its only writes,
// each filled once by the thread that claims it (memory_policy.h, 8);
// another that finds it being filled scans, which gives the same answer.
struct nearest_search {
  std::vector<std::int32_t> red, green, blue;
  std::unique_ptr<nearest_grid> grid;  // none for small palettes

  nearest_search();
  nearest_search(nearest_search&&) noexcept;
  nearest_search& operator=(nearest_search&&) noexcept;
  ~nearest_search();
};

// The search over `colors`. A grid whose memory cannot be had is left out:
// every search then scans, with the same answers.
nearest_search make_nearest_search(std::span<const working_color> colors);

// The index of the colour nearest to (red, green, blue), any point: the
// working space's, or one outside it that an accumulated error reaches.
std::uint32_t nearest_color(const nearest_search& search, std::int32_t red, std::int32_t green,
                            std::int32_t blue);

// The same by scanning every colour: the reference the grid must match.
std::uint32_t nearest_color_scan(const nearest_search& search, std::int32_t red,
                                 std::int32_t green, std::int32_t blue);
