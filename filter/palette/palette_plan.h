// A palette dither's plan: what it reads, built once for an image and then
// shared read-only by every worker; the lists it makes as it goes, shared
// too under atomic states; and each worker's own handle on both.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "filter/cube/dither_plan.h"
#include "filter/palette/nearest_color.h"
#include "filter/palette/palette_file.h"
#include "filter/palette/palette_mix.h"
#include "imagelib/memory_policy.h"
#include "imagelib/platform/memory_block.h"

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

// What a palette dither reads, never written once it is built.
struct palette_tables {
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
  nearest_search search;  // searched by any number of workers at once
};

// Everything a palette dither needs for one image: a handle on the shared
// parts and the thresholds' placement, a few hundred bytes a worker.
struct palette_plan {
  dither_plan matrix;  // the thresholds' placement, as for the cube
  std::shared_ptr<const palette_tables> tables;
  // Shared by a plan's copies; none when the matrix has one cell.
  std::shared_ptr<palette_lists> lists;
  bool out_of_memory = false;  // the lists could not be had
};

static_assert(sizeof(palette_plan) + sizeof(palette_cell<std::uint16_t>) <=
                  memory_policy::palette_worker_bytes,
              "a worker's part of a palette dither does not grow with the palette");

// A worker thread's plan: `first`'s own, sharing its tables, nearest-colour
// grid and lists, so that a worker adds no memory that grows with the
// palette.
palette_plan worker_plan(const palette_plan& first);

// The plan for images `cols` wide with samples up to `maxval`, dithered to
// `palette` (1 to largest_palette colours) with the current matrix. With
// `linear`, samples and palette are taken as sRGB and the lists are built
// in linear light. When the lists cannot be had, the plan says so, so that
// the run can check its input before it reports.
palette_plan plan_palette(std::uint32_t cols, std::uint32_t maxval,
                          const dither_palette& palette, bool linear);

// The list of lattice point (red, green, blue), its levels: mixed among
// every palette colour for palettes of up to largest_mixed_palette
// colours; for larger ones among the colours that nearest-colour choices
// pick, each the colour nearest to the point plus the error of the
// choices before it.
mix_list lattice_list(const palette_tables& tables, std::uint32_t red, std::uint32_t green,
                      std::uint32_t blue);
