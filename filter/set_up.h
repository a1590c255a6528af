// The set-up of a run, in the order its faults are reported. Each step
// finds its fault without raising it, so that a streamed run can report it
// after the input has been read; the whole form, prepare_dither, raises it.
#pragma once

#include <cstdint>
#include <optional>

#include "filter/cube/color_cube.h"
#include "filter/matrix/threshold_matrix.h"

// The report for a limit on the output maxval outside 1 to 65535, if it is;
// checked before the shade counts.
std::optional<pm_failure> output_maxval_fault(std::uint32_t maxval);

// Checks the power and allocates the matrix, not filled; gives the fault,
// not raised.
std::optional<pm_failure> set_up_matrix(std::uint32_t power,
                                        matrix_kind kind = matrix_kind::ordered);

// Checks the settings in the order of their reports (shade counts, cube,
// power, matrix) and allocates the cube (in `cube`) and the matrix, filling
// neither; gives the first fault, not raised.
std::optional<pm_failure> set_up_dither(std::uint32_t power, std::uint32_t red_shades,
                                        std::uint32_t green_shades,
                                        std::uint32_t blue_shades,
                                        std::uint32_t cube_maxval, color_cube& cube,
                                        matrix_kind kind = matrix_kind::ordered);

// The set-up of a whole-image run: the colour cube (stored in `cube`), then
// the power check and the threshold matrix (of `kind`), listed when
// debug_flag is set. The first fault found is reported.
void prepare_dither(std::uint32_t power, std::uint32_t red_shades,
                    std::uint32_t green_shades, std::uint32_t blue_shades,
                    std::uint32_t cube_maxval, color_cube& cube,
                    matrix_kind kind = matrix_kind::ordered);
