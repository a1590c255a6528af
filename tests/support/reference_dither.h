// A slow, independent statement of the dither for tests to compare with:
// every threshold from the digit formula, every shade by exact long
// division, no tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imagelib/vorlix.h"

// M[y][x] of the matrix of the given power, digit by digit.
std::uint32_t reference_threshold(std::uint32_t power, std::uint32_t y,
                                  std::uint32_t x);

// min(⌊(⌊v × F / maxval⌋ + d) / D⌋, shades − 1), F = D × (shades − 1) + 1,
// D = 4 to the power, computed bit by bit in 128 bits.
std::uint32_t reference_shade(std::uint32_t v, std::uint32_t shades,
                              std::uint32_t d, std::uint32_t maxval,
                              std::uint32_t power);

// The cube maxval: the smallest common multiple of the counts less one,
// 255 when it is above 255 or a count is below 2.
std::uint32_t reference_cube_maxval(std::uint32_t red, std::uint32_t green,
                                    std::uint32_t blue);

// The output bytes of image row `row` (its `cols` pixels in `pixels`).
std::string reference_row(const rgb_pixel* pixels, std::uint32_t cols,
                          std::uint32_t row, std::uint32_t maxval,
                          std::uint32_t power, std::uint32_t red,
                          std::uint32_t green, std::uint32_t blue);

// The whole output file for an image (pixels row after row), with its
// cube maxval from the smallest common multiple of the shade counts less
// one, at most 255.
std::string reference_ppm(const std::vector<rgb_pixel>& pixels,
                          std::uint32_t cols, std::uint32_t rows,
                          std::uint32_t maxval, std::uint32_t power,
                          std::uint32_t red, std::uint32_t green,
                          std::uint32_t blue);
