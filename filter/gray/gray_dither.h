// Dithering to a palette of grays by luminance: each pixel's luminance
// (Rec. 709 weights, from linear light) lies between two of the grays, and
// the threshold at its place picks one of them in proportion, as the cube
// picks between two shades. A pure blue is then as dark as its 7% of the
// light, not the third of white that a distance in RGB would make it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "filter/cube/dither_plan.h"
#include "imagelib/vorlix.h"

// Whether every colour of a palette is gray.
bool all_gray(std::span<const rgb_pixel> palette);

struct gray_plan {
  dither_plan matrix;  // the thresholds' placement, as for the cube
  // Each channel's share of the luminance, per input sample, in 1/256 of
  // 1/65535 of white; the three shares of a gray sum to its own level.
  std::vector<std::uint32_t> share[3];
  // Per luminance (0 to 65535, linear light): the palette indexes of the
  // grays below and above it, and how many of the matrix's thresholds go to
  // the one above; one record, so that a pixel reads one place.
  struct choice {
    std::uint16_t lower;
    std::uint16_t upper;
    std::uint32_t up_count;
  };
  std::vector<choice> choices;
};

// The plan for images `cols` wide with samples up to `maxval`, dithered to
// `grays` (all gray, at `gray_maxval`) with the current matrix: in linear
// light with `linear`, else between the grays' encoded values.
gray_plan plan_gray(std::uint32_t cols, std::uint32_t maxval, std::span<const rgb_pixel> grays,
                    std::uint32_t gray_maxval, bool linear);

// Dithers a row piece as dither_row does, into indexes of the grays.
void gray_dither_row(const gray_plan& plan, std::uint32_t row, std::uint32_t first_col,
                     std::span<const rgb_pixel> in, std::span<std::uint8_t> out);
void gray_dither_row(const gray_plan& plan, std::uint32_t row, std::uint32_t first_col,
                     std::span<const rgb_pixel> in, std::span<std::uint16_t> out);

