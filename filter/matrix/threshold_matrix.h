// The threshold matrix: the program-wide matrix settings and state, its
// faults, allocation, filling and listing.
#pragma once

#include <cstdint>
#include <optional>

#include "filter/matrix/matrix_kind.h"
#include "imagelib/vorlix.h"

// Program-wide matrix settings, copied from the command line's settings
// for the run.
extern std::uint32_t dither_power;  // the matrix side is 2 to this power
extern bool debug_flag;             // list the matrix on standard error

// Program-wide matrix state, set by allocate_threshold_matrix.
extern std::uint32_t** threshold_matrix;  // [row][column]
extern std::uint32_t matrix_side;         // 2 to the power dither_power
extern std::uint32_t matrix_cells;        // matrix_side squared

// The largest power the matrix may have.
constexpr std::uint32_t largest_dither_power = 15;

// The report for a power above largest_dither_power, or for blue noise
// outside 1 to largest_blue_noise_power, if it is.
std::optional<pm_failure> power_fault(std::uint32_t power, matrix_kind kind = matrix_kind::ordered);

// Sets matrix_side and matrix_cells from dither_power (at most 15) and
// allocates the matrix block, its cells not yet filled; false when it
// cannot be had.
bool allocate_threshold_matrix(matrix_kind kind = matrix_kind::ordered);

// The report for a matrix block that cannot be had, with its byte count.
pm_failure matrix_allocation_fault();

// Fills the matrix rows below `count` (at most matrix_side) that are not
// filled yet, so that a run pays only for the rows its image uses (a
// blue-noise matrix is made whole at the first call).
void fill_threshold_rows(std::uint32_t count);

// Lists the filled matrix on standard error: "%4d " per cell, a newline
// after each row.
void list_threshold_matrix();

// Builds the threshold matrix of side 2 to the power dither_power, which
// must be at most 15, holding 0 to matrix_cells − 1 once each; lists it on
// standard error when debug_flag is set. Reports a block that cannot be
// allocated, with the bytes it asked for.
void build_threshold_matrix(matrix_kind kind = matrix_kind::ordered);
