// The colour cube: every combination of the channels' evenly spaced
// shades, its faults and its building.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "imagelib/vorlix.h"

// The output palette: every combination of the channels' shades, red most
// significant and blue least, each channel's shades evenly spaced from 0 to
// the cube maxval.
struct color_cube {
  std::uint32_t red_shades = 0;
  std::uint32_t green_shades = 0;
  std::uint32_t blue_shades = 0;
  std::uint32_t cube_maxval = 0;
  std::span<rgb_pixel> entries;
  memory_block block;
};

// The entry of the cube for shade indexes kr, kg and kb.
inline std::size_t cube_index(const color_cube& cube, std::uint32_t kr,
                              std::uint32_t kg, std::uint32_t kb) {
  return (std::size_t{kr} * cube.green_shades + kg) * cube.blue_shades + kb;
}

// The sample of shade k of a channel of `shades` shades:
// ⌊k × cube_maxval / (shades − 1)⌋, exact for every count.
std::uint32_t cube_sample(std::uint32_t k, std::uint32_t cube_maxval,
                          std::uint32_t shades);

// "too few shades for ..." for the first count (red, green, blue) below 2.
std::optional<pm_failure> shade_count_fault(std::uint32_t red_shades,
                                            std::uint32_t green_shades,
                                            std::uint32_t blue_shades);

// The block of a cube for these counts (at least 2 each), its entries not
// yet filled; nothing when it cannot be had.
std::optional<color_cube> allocate_color_cube(std::uint32_t red_shades,
                                              std::uint32_t green_shades,
                                              std::uint32_t blue_shades,
                                              std::uint32_t cube_maxval);

// The report for a cube that cannot be had.
pm_failure color_cube_allocation_fault(std::uint32_t red_shades,
                                       std::uint32_t green_shades,
                                       std::uint32_t blue_shades);

// Fills every entry of an allocated cube.
void fill_color_cube(color_cube& cube);

// Checks the shade counts and builds the cube for them with samples up to
// `cube_maxval`. Reports a count below 2 or a cube that cannot be had.
color_cube build_color_cube(std::uint32_t red_shades, std::uint32_t green_shades,
                            std::uint32_t blue_shades, std::uint32_t cube_maxval);
