/*
 * Fills the caller's colour cube from the shade counts and the cube's maxval, then checks the
 * dither power, stores it in the program-wide dither_power and builds the threshold matrix.
 */
#include "filter/dither.h"

void prepare_dither(std::uint32_t power, std::uint32_t red_shades,
                    std::uint32_t green_shades, std::uint32_t blue_shades,
                    std::uint32_t cube_maxval, color_cube& cube) {
  cube = build_color_cube(red_shades, green_shades, blue_shades, cube_maxval);
  if (power > largest_dither_power) {
    // The power prints as a signed 32-bit decimal, so "-dim -1" shows -1.
    pm_error("Dithering matrix power %d is too large.  Must be <= %d",
             static_cast<std::int32_t>(power),
             static_cast<std::int32_t>(largest_dither_power));
  }
  dither_power = power;
  build_threshold_matrix();
}
