// Dithering onto the colours of a palette image instead of the cube, by
// pattern dithering: a colour gets a list of palette colours whose mean is
// that colour (palette_mix.h), ordered by luminance, and the threshold of
// each pixel's position picks one entry of the list.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "filter/cube/dither_plan.h"
#include "filter/palette/nearest_color.h"
#include "filter/palette/palette_file.h"
#include "filter/palette/palette_mix.h"
#include "imagelib/platform/memory_block.h"
#include "imagelib/vorlix.h"

// Lists are built for the points of a lattice, not for every input colour:
// its levels lie evenly in the input's samples (65 a channel, a step of 4
// of 255), where steps look alike from black to white, and the list is made
// for each point's working value (in linear light with -linear). A pixel
// takes the entry its threshold picks from the mixture of the lists of the
// four points around it that interpolate it (its cell of the lattice cut
// into six tetrahedra), weighed by its place between them; so the pixel's
// own colour, not the point's, is what its neighbourhood mixes to. A pixel
// that is a palette colour stays that colour.
inline constexpr std::uint32_t lattice_levels = 65;

// The lists made so far, shared by workers, in two tables whose entries
// each have a state (empty, being made, made), read and written
// atomically; an entry is written before its state says made, and a
// worker that finds one being made makes its own copy, the same.
//  - points: each lattice point's list;
//  - cells: for each cell of the lattice, the lists of its 8 corners
//    (red, green, blue the bits 4, 2, 1 of a corner's number), copied from
//    the points into one cache line, so that a pixel reads one line; the
//    state is that of corner 0.
struct palette_point {
  mix_list list;
  std::uint8_t state;
};

template <class Rank>
struct cell_list {
  Rank rank[4];
  std::uint8_t end[3];
  std::uint8_t state;
};

template <class Rank>
struct palette_cell {
  cell_list<Rank> corner[8];
};

struct palette_lists {
  memory_block point_block, cell_block;
  palette_point* points = nullptr;
  void* cells = nullptr;  // palette_cell<std::uint8_t or std::uint16_t>
};

// Everything a palette dither needs for one image.
struct palette_plan {
  dither_plan matrix;          // the thresholds' placement, as for the cube
  std::uint32_t slots = 0;     // list entries a lattice point: the cells, at most 64
  int list_shift = 0;          // threshold >> list_shift is the entry of a list
  std::uint32_t lattice_levels = 0;  // a channel
  std::vector<std::int32_t> input_working;  // working value of each input sample
  // Of each input sample: the level at or below it, and how far it lies
  // towards the next, over the maxval.
  std::vector<std::uint8_t> level_below;
  std::vector<std::uint32_t> above_level;
  std::vector<std::int32_t> lattice_working;  // of each level: its working value
  std::vector<double> lattice_light;          // its linear light, for CIELAB
  std::vector<double> lattice_slope;          // its encoded change per working change
  // Input colours that are palette colours, and a quick test: bit 0, 1 or
  // 2 of a sample's entry is set when some such colour has it as its red,
  // green or blue.
  std::unordered_map<std::uint64_t, std::uint16_t> exact;
  std::vector<std::uint8_t> exact_samples;
  std::vector<working_color> palette;       // the palette's working colours
  std::vector<mix_color> mixed;             // the same, with CIELAB, for mixing
  std::vector<std::uint32_t> luminance_rank;  // each colour's place in luminance order
  std::vector<std::uint16_t> by_rank;         // the colour at each place
  nearest_search search;
  // Shared by a plan's copies; none when the matrix has one cell.
  std::shared_ptr<palette_lists> lists;
  bool out_of_memory = false;  // the lists could not be had
};

// A worker thread's copy of `first`: the same plan, with its own nearest-
// colour grid, sharing `first`'s lists.
palette_plan worker_plan(const palette_plan& first);

// The plan for images `cols` wide with samples up to `maxval`, dithered to
// `palette` (1 to largest_palette colours) with the current matrix. With
// `linear`, samples and palette are taken as sRGB and the lists are built
// in linear light. When the tables cannot be had, the plan says so, so that
// the run can check its input before it reports.
palette_plan plan_palette(std::uint32_t cols, std::uint32_t maxval,
                          const dither_palette& palette, bool linear);


// The list of lattice point (red, green, blue), its levels: mixed among
// every palette colour for palettes of up to largest_mixed_palette
// colours; for larger ones among the colours that nearest-colour choices
// pick, each the colour nearest to the point plus the error of the
// choices before it.
mix_list lattice_list(palette_plan& plan, std::uint32_t red, std::uint32_t green,
                      std::uint32_t blue);

// Dithers a row piece as dither_row does, into palette indexes (of one
// byte for palettes of at most 256 colours, else two). With a
// matrix of one cell, each pixel takes the palette colour nearest to it.
void palette_dither_row(palette_plan& plan, std::uint32_t row, std::uint32_t first_col,
                        std::span<const rgb_pixel> in, std::span<std::uint8_t> out);
void palette_dither_row(palette_plan& plan, std::uint32_t row, std::uint32_t first_col,
                        std::span<const rgb_pixel> in, std::span<std::uint16_t> out);
