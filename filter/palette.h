// Dithering onto the colours of a palette image instead of the cube, by
// pattern dithering: a colour gets a list of palette colours whose mean is
// that colour (built by accumulating the error of nearest-colour choices,
// then ordered by luminance), and the threshold of each pixel's position
// picks one entry of the list.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "filter/dither.h"
#include "filter/nearest_color.h"
#include "imagelib/memory_block.h"

// The colours of a palette image: its distinct pixel colours in reading
// order, with its maxval.
struct dither_palette {
  std::vector<rgb_pixel> colors;
  std::uint32_t maxval = 0;
};

inline constexpr std::size_t largest_palette = 65536;

// Reads the palette image `path` (any image the reader takes; "-" is
// standard input). Every fault is reported as "palette PATH: <reason>".
dither_palette load_palette(const char* path);

// The distinct colours of the image on `stream`, or nothing when there are
// more than largest_palette. Reader faults are raised as they are.
std::optional<dither_palette> read_palette(std::FILE* stream);

// Lists are built for the points of a lattice over the working space, not
// for every input colour: each pixel's colour is first dithered to one of
// the lattice points around it, with the low bits of its threshold, and
// the high bits pick the entry of that point's list. Every pair of the two
// occurs once in a matrix tile, so the tile's mean is still the input
// colour, to within an eighth of a lattice step where the matrix has 4 or
// more cells a list entry (from -dim 4 on): there the lattice has 33 levels
// a channel. Below, where the matrix has no bits to spare, a colour goes to
// the nearest point of a finer lattice of 65 levels, within half its step.
inline constexpr std::uint32_t coarse_lattice_levels = 33;
inline constexpr std::uint32_t fine_lattice_levels = 65;

// Everything a palette dither needs for one image.
struct palette_plan {
  dither_plan matrix;          // the thresholds' placement, as for the cube
  std::uint32_t slots = 0;     // list entries a lattice point: the cells, at most 64
  int lattice_bits = 0;        // low threshold bits that dither to the lattice
  std::uint32_t lattice_levels = 0;  // a channel: coarse or fine
  std::vector<std::int32_t> input_working;  // working value of each input sample
  std::vector<std::uint8_t> lattice_base;   // of each input sample: the level below
  std::vector<std::uint8_t> lattice_step;   // and how many low thresholds go above
  std::vector<working_color> palette;       // the palette's working colours
  std::vector<std::uint32_t> luminance_rank;  // each colour's place in luminance order
  std::vector<std::uint16_t> by_rank;         // the colour at each place
  nearest_search search;
  // The cache, in one block: the lattice point + 1 of each entry (0 for
  // none), and its list, in one byte an index for palettes of up to 256
  // colours. No block when the matrix has one cell, or when the memory
  // could not be had (out_of_memory).
  memory_block cache;
  std::uint32_t* keys = nullptr;
  std::uint8_t* lists8 = nullptr;
  std::uint16_t* lists16 = nullptr;
  bool out_of_memory = false;
};

// The plan for images `cols` wide with samples up to `maxval`, dithered to
// `palette` (1 to largest_palette colours) with the current matrix. With
// `linear`, samples and palette are taken as sRGB and the lists are built
// in linear light. When the cache cannot be had, the plan says so, so that
// the run can check its input before it reports.
palette_plan plan_palette(std::uint32_t cols, std::uint32_t maxval,
                          const dither_palette& palette, bool linear);

// The working value of level k of a lattice of `levels` levels a channel.
std::int32_t lattice_value(std::uint32_t levels, std::uint32_t k);

// The list of `plan.slots` palette indexes for a working colour, ordered
// by luminance (ties by index): each the colour nearest to the goal plus
// the error of the choices before it.
void palette_candidates(palette_plan& plan, const working_color& goal, std::uint16_t* list);

// Dithers a row piece as dither_row does, into palette indexes (of one
// byte for palettes of at most 256 colours, else two). With a
// matrix of one cell, each pixel takes the palette colour nearest to it.
void palette_dither_row(palette_plan& plan, std::uint32_t row, std::uint32_t first_col,
                        std::span<const rgb_pixel> in, std::span<std::uint8_t> out);
void palette_dither_row(palette_plan& plan, std::uint32_t row, std::uint32_t first_col,
                        std::span<const rgb_pixel> in, std::span<std::uint16_t> out);
