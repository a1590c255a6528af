/*
 * Builds the colour cube in three steps that build_color_cube runs in order. shade_count_fault
 * rejects any count below 2. allocate_color_cube takes one block for every entry. fill_color_cube
 * then writes each entry. The check must come first because cube_sample divides by shades − 1.
 * Failures are thrown as pm_failure values.
 */
#include "filter/cube/color_cube.h"

#include "imagelib/checked.h"

// Shade k is k × cube_maxval / (shades − 1), truncated. With cube_maxval 255 and 4 shades, k =
// 0..3 gives 0, 85, 170 and 255, so the first shade is 0 and the last is cube_maxval.
std::uint32_t cube_sample(std::uint32_t k, std::uint32_t cube_maxval,
                          std::uint32_t shades) {
  // Widened: k × cube_maxval passes 32 bits for channels of more than 2^24
  // shades.
  return static_cast<std::uint32_t>(std::uint64_t{k} * cube_maxval / (shades - 1));
}

std::optional<pm_failure> shade_count_fault(std::uint32_t red_shades,
                                            std::uint32_t green_shades,
                                            std::uint32_t blue_shades) {
  if (red_shades < 2) return pm_failure_of("too few shades for red, minimum of 2");
  if (green_shades < 2) return pm_failure_of("too few shades for green, minimum of 2");
  if (blue_shades < 2) return pm_failure_of("too few shades for blue, minimum of 2");
  return std::nullopt;
}

std::optional<color_cube> allocate_color_cube(std::uint32_t red_shades,
                                              std::uint32_t green_shades,
                                              std::uint32_t blue_shades,
                                              std::uint32_t cube_maxval) {
  // Each count is below 2^32, so the first product fits in 64 bits without a check. The product
  // with the third count and the byte size go through the checked helpers, and if either gives no
  // value the function returns nothing.
  const auto count = checked_mul(std::uint64_t{red_shades} * green_shades,
                                 std::uint64_t{blue_shades});
  const auto bytes = count ? array_bytes(*count, sizeof(rgb_pixel)) : std::nullopt;
  if (!bytes) return std::nullopt;
  color_cube cube;
  cube.block = allocate_block(*bytes);
  if (!cube.block) return std::nullopt;
  cube.red_shades = red_shades;
  cube.green_shades = green_shades;
  cube.blue_shades = blue_shades;
  cube.cube_maxval = cube_maxval;
  cube.entries = {static_cast<rgb_pixel*>(cube.block.get()),
                  static_cast<std::size_t>(*count)};
  return cube;
}

pm_failure color_cube_allocation_fault(std::uint32_t red_shades,
                                       std::uint32_t green_shades,
                                       std::uint32_t blue_shades) {
  // The counts print as signed 32-bit decimals.
  return pm_failure_of(
      "Unable to allocate space for the color lookup table "
      "(%d by %d by %d pixels).",
      static_cast<std::int32_t>(red_shades), static_cast<std::int32_t>(green_shades),
      static_cast<std::int32_t>(blue_shades));
}

void fill_color_cube(color_cube& cube) {
  std::size_t index = 0;
  // Red is the outer loop and blue the inner one, so the running index equals cube_index. For 2 ×
  // 2 × 2 shades and maxval 255, entry 5 is kr 1, kg 0, kb 1, the colour (255, 0, 255).
  for (std::uint32_t kr = 0; kr < cube.red_shades; ++kr) {
    const std::uint32_t red = cube_sample(kr, cube.cube_maxval, cube.red_shades);
    for (std::uint32_t kg = 0; kg < cube.green_shades; ++kg) {
      const std::uint32_t green = cube_sample(kg, cube.cube_maxval, cube.green_shades);
      for (std::uint32_t kb = 0; kb < cube.blue_shades; ++kb) {
        cube.entries[index++] = {red, green,
                                 cube_sample(kb, cube.cube_maxval, cube.blue_shades)};
      }
    }
  }
}

color_cube build_color_cube(std::uint32_t red_shades, std::uint32_t green_shades,
                            std::uint32_t blue_shades,
                            std::uint32_t cube_maxval) {
  if (auto fault = shade_count_fault(red_shades, green_shades, blue_shades)) throw *fault;
  std::optional<color_cube> cube =
      allocate_color_cube(red_shades, green_shades, blue_shades, cube_maxval);
  if (!cube) throw color_cube_allocation_fault(red_shades, green_shades, blue_shades);
  fill_color_cube(*cube);
  return std::move(*cube);
}
