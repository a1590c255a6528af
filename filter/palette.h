// Dithering onto the colours of a palette image instead of the cube, by
// pattern dithering: a colour gets a list of palette colours whose mean is
// that colour (built by accumulating the error of nearest-colour choices,
// then ordered by luminance), and the threshold of each pixel's position
// picks one entry of the list.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <unordered_map>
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

// A colour of at most 16 bits a sample as one key, for tables of colours.
inline std::uint64_t color_key(const rgb_pixel& p) {
  return std::uint64_t{p.red} << 32 | std::uint64_t{p.green} << 16 | p.blue;
}

// Reads the palette image `path` (any image the reader takes; "-" is
// standard input). Every fault is reported as "palette PATH: <reason>".
dither_palette load_palette(const char* path);

// The distinct colours of the image on `stream`, or nothing when there are
// more than largest_palette. Reader faults are raised as they are.
std::optional<dither_palette> read_palette(std::FILE* stream);

// Lists are built for the points of a lattice, not for every input colour:
// its levels lie evenly in the input's samples (65 a channel, a step of 4
// of 255), where steps look alike from black to white, and each pixel goes
// to the nearest point; the list is made for that point's working value
// (in linear light with -linear), and the pixel's threshold picks its
// entry. A pixel that is a palette colour stays that colour. (129 levels
// measured no better, at twice the lists.)
inline constexpr std::uint32_t lattice_levels = 65;

// The lists made so far, in one block: the lattice point + 1 of each entry
// (0 for none), and its list, in one byte an index for palettes of up to
// 256 colours, each list padded to whole 8-byte words. No block when the
// matrix has one cell, or when the memory could not be had.
struct palette_cache {
  palette_cache() = default;
  palette_cache(std::size_t entries, std::size_t slots, std::size_t index_bytes);
  palette_cache(palette_cache&&) = default;
  palette_cache& operator=(palette_cache&&) = default;
  // A copy is empty, without a block: lists are never shared by copying.
  palette_cache(const palette_cache&) {}
  palette_cache& operator=(const palette_cache&) = delete;

  int entry_bits = 0;  // 2^entry_bits entries
  std::size_t index_bytes = 0;
  std::size_t list_words = 0;  // 8-byte words a list
  memory_block block;
  std::uint32_t* keys = nullptr;
  std::uint64_t* lists = nullptr;
};

// Everything a palette dither needs for one image.
struct palette_plan {
  dither_plan matrix;          // the thresholds' placement, as for the cube
  std::uint32_t slots = 0;     // list entries a lattice point: the cells, at most 64
  int list_shift = 0;          // threshold >> list_shift is the entry of a list
  std::uint32_t lattice_levels = 0;  // a channel
  std::vector<std::int32_t> input_working;  // working value of each input sample
  std::vector<std::uint8_t> lattice_level;   // of each input sample: the nearest level
  std::vector<std::int32_t> lattice_working;  // of each level: its working value
  // Input colours that are palette colours, and a quick test: bit 0, 1 or
  // 2 of a sample's entry is set when some such colour has it as its red,
  // green or blue.
  std::unordered_map<std::uint64_t, std::uint16_t> exact;
  std::vector<std::uint8_t> exact_samples;
  std::vector<working_color> palette;       // the palette's working colours
  std::vector<std::uint32_t> luminance_rank;  // each colour's place in luminance order
  std::vector<std::uint16_t> by_rank;         // the colour at each place
  nearest_search search;
  palette_cache cache;
  // A worker's plan uses the first plan's cache, which the workers share:
  // each list is written and read through atomic words, and a list read
  // while another worker rewrote its entry is made again.
  palette_cache* shared = nullptr;
  bool out_of_memory = false;  // the cache could not be had
};

// A worker thread's copy of `first`: the same plan, with its own nearest-
// colour grid, sharing `first`'s cache.
palette_plan worker_plan(palette_plan& first);

// The plan for images `cols` wide with samples up to `maxval`, dithered to
// `palette` (1 to largest_palette colours) with the current matrix. With
// `linear`, samples and palette are taken as sRGB and the lists are built
// in linear light. When the cache cannot be had, the plan says so, so that
// the run can check its input before it reports.
palette_plan plan_palette(std::uint32_t cols, std::uint32_t maxval,
                          const dither_palette& palette, bool linear);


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
