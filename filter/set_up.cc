/*
 * Checks a run's dither settings and allocates its cube and matrix, giving each fault as a value
 * rather than raising it. prepare_dither raises the first fault found, and only after every check
 * has passed does it fill the cube and the threshold rows, so nothing is filled for a failed
 * set-up.
 */
#include "filter/set_up.h"

std::optional<pm_failure> output_maxval_fault(std::uint32_t maxval) {
  // Both ends are allowed: 0 and 65536 are the nearest values refused.
  if (maxval >= 1 && maxval <= 65535) return std::nullopt;
  return pm_failure_of("the output maxval %u is out of range: it must be 1 to 65535", maxval);
}

std::optional<pm_failure> set_up_dither(std::uint32_t power, std::uint32_t red_shades,
                                        std::uint32_t green_shades,
                                        std::uint32_t blue_shades,
                                        std::uint32_t cube_maxval, color_cube& cube,
                                        matrix_kind kind) {
  if (auto fault = shade_count_fault(red_shades, green_shades, blue_shades)) return fault;
  std::optional<color_cube> allocated =
      allocate_color_cube(red_shades, green_shades, blue_shades, cube_maxval);
  if (!allocated) return color_cube_allocation_fault(red_shades, green_shades, blue_shades);
  // The caller's cube is replaced only once the allocation has succeeded; on a failure it is left
  // as it was.
  cube = std::move(*allocated);
  // The power is checked only after the cube is allocated, so a shade-count fault is reported
  // before a power fault.
  return set_up_matrix(power, kind);
}

std::optional<pm_failure> set_up_matrix(std::uint32_t power, matrix_kind kind) {
  if (auto fault = power_fault(power, kind)) return fault;
  // Written only when it changes: the images of a batch read it at once.
  if (dither_power != power) dither_power = power;
  if (!allocate_threshold_matrix(kind)) return matrix_allocation_fault();
  return std::nullopt;
}

void prepare_dither(std::uint32_t power, std::uint32_t red_shades,
                    std::uint32_t green_shades, std::uint32_t blue_shades,
                    std::uint32_t cube_maxval, color_cube& cube, matrix_kind kind) {
  if (auto fault = set_up_dither(power, red_shades, green_shades, blue_shades,
                                 cube_maxval, cube, kind)) {
    throw *fault;
  }
  fill_color_cube(cube);
  fill_threshold_rows(matrix_side);
  if (debug_flag) list_threshold_matrix();
}
