/*
 * Builds the colour cube: every combination of red, green and blue shades, each shade spread
 * evenly from 0 to cube_maxval, stored in one allocated block that the cube's entries span.
 */
#include "filter/dither.h"
#include "imagelib/checked.h"

// Integer division floors: shade 2 of 5 at cube_maxval 255 is 2 × 255 / 4 = 127, and the last
// shade is cube_maxval exactly.
std::uint32_t cube_sample(std::uint32_t k, std::uint32_t cube_maxval,
                          std::uint32_t shades) {
  // Widened: k × cube_maxval passes 32 bits for channels of more than 2^24
  // shades.
  return static_cast<std::uint32_t>(std::uint64_t{k} * cube_maxval / (shades - 1));
}

color_cube build_color_cube(std::uint32_t red_shades, std::uint32_t green_shades,
                            std::uint32_t blue_shades,
                            std::uint32_t cube_maxval) {
  // At least two shades keep the shades − 1 divisor in cube_sample above zero.
  if (red_shades < 2) pm_error("too few shades for red, minimum of 2");
  if (green_shades < 2) pm_error("too few shades for green, minimum of 2");
  if (blue_shades < 2) pm_error("too few shades for blue, minimum of 2");

  color_cube cube;
  cube.red_shades = red_shades;
  cube.green_shades = green_shades;
  cube.blue_shades = blue_shades;
  // A count that overflows 64 bits, or a byte size too large, leaves the block empty and reaches
  // the error below.
  const auto count = checked_mul(std::uint64_t{red_shades} * green_shades,
                                 std::uint64_t{blue_shades});
  const auto bytes = count ? array_bytes(*count, sizeof(rgb_pixel)) : std::nullopt;
  if (bytes) cube.block = allocate_block(*bytes);
  if (!cube.block) {
    // The counts print as signed 32-bit decimals.
    pm_error("Unable to allocate space for the color lookup table "
             "(%d by %d by %d pixels).",
             static_cast<std::int32_t>(red_shades),
             static_cast<std::int32_t>(green_shades),
             static_cast<std::int32_t>(blue_shades));
  }
  cube.entries = {static_cast<rgb_pixel*>(cube.block.get()),
                  static_cast<std::size_t>(*count)};

  std::size_t index = 0;
  // Blue varies fastest, at entry (kr × green_shades + kg) × blue_shades + kb: in a 2×2×2 cube,
  // entry 5 is red 1, green 0, blue 1.
  for (std::uint32_t kr = 0; kr < red_shades; ++kr) {
    const std::uint32_t red = cube_sample(kr, cube_maxval, red_shades);
    for (std::uint32_t kg = 0; kg < green_shades; ++kg) {
      const std::uint32_t green = cube_sample(kg, cube_maxval, green_shades);
      for (std::uint32_t kb = 0; kb < blue_shades; ++kb) {
        cube.entries[index++] = {red, green, cube_sample(kb, cube_maxval, blue_shades)};
      }
    }
  }
  return cube;
}
