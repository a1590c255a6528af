// What the raster is dithered to: a colour cube, greys or a palette, with
// the function that dithers one piece of it, built in one place.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "filter/cube/color_cube.h"
#include "filter/cube/dither_plan.h"
#include "filter/dither_batches.h"
#include "filter/gray/gray_dither.h"
#include "filter/palette/palette_dither.h"
#include "filter/run_context.h"

// Dithers a piece into `out` (one result a pixel), with state kept by
// worker number.
template <class Out>
using piece_dither = std::function<void(unsigned worker, const raster_piece& piece, std::span<Out> out)>;

struct dither_target {
  // The fault of the settings it is built from, found before dithering, or
  // the memory of its plans that could not be had.
  std::optional<pm_failure> fault;
  bool out_of_memory = false;

  // The colours the results index (empty when the results are colours),
  // their maxval, and their count; a palette run's own colours may be
  // written as greys. A palette whose entries give codes indexes its
  // written colours by code.
  std::span<const rgb_pixel> colors;
  std::uint32_t maxval = 0;
  std::size_t color_count = 0;
  bool own_palette = false;
  bool coded = false;

  // One of the three is set: 8- or 16-bit indexes into `colors`, or the
  // colours themselves (of a cube too large to index, scaled for
  // -fullscale).
  piece_dither<std::uint8_t> index8;
  piece_dither<std::uint16_t> index16;
  piece_dither<rgb_pixel> pixels;

  // The thresholds' placement, which alpha follows; true when the work must
  // stay on one thread (a palette whose workers' plans could not be had).
  const dither_plan* placement = nullptr;
  bool one_thread = false;

  // What the functions work from.
  color_cube cube;
  dither_palette greys;
  std::optional<dither_plan> cube_plan;
  std::optional<gray_plan> gray;
  std::optional<palette_plan> palette;
  std::vector<palette_plan> workers;
  std::vector<std::uint16_t> scale;
};

// Builds in `target` the dither the run's settings ask for: -gray's greys,
// -palette's colours, or the cube of the shade counts, checking their
// settings in the order of their reports; a fault leaves the functions
// unset.
void build_target(const run_context& run, dither_target& target);
