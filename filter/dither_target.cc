#include "filter/dither_target.h"

#include <algorithm>
#include <new>

#include "filter/cube/dither_row.h"
#include "filter/output/output_settings.h"
#include "filter/set_up.h"
#include "imagelib/write/sample_scale.h"

namespace {

// The greys of -gray: level k of N at k × m / (N − 1), rounded down, for
// the output maxval m that a cube of N shades a channel would have (N − 1
// when the limit allows it, so every grey is exact); darkest first.
dither_palette gray_palette(std::uint32_t shades, std::uint32_t maxval_limit) {
  dither_palette greys;
  greys.maxval = pm_lcm(shades - 1, shades - 1, shades - 1, maxval_limit);
  for (std::uint64_t k = 0; k < shades; ++k) {
    const auto g = static_cast<std::uint32_t>(k * greys.maxval / (shades - 1));
    // More shades than levels: the ones that fall together are one grey.
    if (greys.colors.empty() || greys.colors.back().red != g) greys.colors.push_back({g, g, g});
  }
  return greys;
}

// The target's function for results of type Index.
template <class Index>
piece_dither<Index>& index_slot(dither_target& target);
template <>
piece_dither<std::uint8_t>& index_slot(dither_target& target) { return target.index8; }
template <>
piece_dither<std::uint16_t>& index_slot(dither_target& target) { return target.index16; }

// The dither to a palette's colours as its entries' codes.
template <class Index>
void write_codes(const dither_palette& colors, dither_target& target) {
  piece_dither<Index>& slot = index_slot<Index>(target);
  const std::vector<Index> code_of(colors.codes.begin(), colors.codes.end());
  slot = [dither = std::move(slot), code_of](unsigned worker, const raster_piece& piece,
                                             std::span<Index> out) {
    dither(worker, piece, out);
    // The table's address held apart: byte stores could alias it.
    const Index* const code = code_of.data();
    Index* const indexes = out.data();
    for (std::size_t i = 0, n = out.size(); i < n; ++i) indexes[i] = code[indexes[i]];
  };
}

// The dither to a palette's colours, or to its greys when they are all grey.
template <class Index>
void build_palette(const run_context& run, const dither_palette& colors, bool linear,
                   dither_target& target) {
  const pixel_source& source = run.source;
  if (all_gray(colors.colors)) {
    const gray_plan& plan =
        target.gray.emplace(plan_gray(source.cols(), source.maxval(), colors.colors, colors.maxval, linear));
    index_slot<Index>(target) = [&plan](unsigned, const raster_piece& piece, std::span<Index> out) {
      gray_dither_row(plan, piece.row, piece.col, piece.pixels, out);
    };
    target.placement = &plan.matrix;
    return;
  }
  palette_plan& plan = target.palette.emplace(
      run.kept_plans != nullptr ? kept_palette_plan(*run.kept_plans, source.cols(), source.maxval(), colors, linear)
                                : plan_palette(source.cols(), source.maxval(), colors, linear));
  target.placement = &plan.matrix;
  // With workers, a plan each, sharing the first plan's cache.
  target.out_of_memory = plan.out_of_memory;
  try {
    for (unsigned w = 0; run.pool.slots() > 1 && w < run.pool.slots() && !target.out_of_memory; ++w) {
      target.workers.push_back(worker_plan(plan));
    }
  } catch (const std::bad_alloc&) {
    // Workers whose plans cannot be had leave the run to one thread.
    std::vector<palette_plan>().swap(target.workers);
  }
  target.one_thread = target.workers.empty();
  std::vector<palette_plan>& workers = target.workers;
  index_slot<Index>(target) = [&plan, &workers](unsigned worker, const raster_piece& piece,
                                                std::span<Index> out) {
    palette_dither_row(workers.empty() ? plan : workers[worker], piece.row, piece.col,
                       piece.pixels, out);
  };
}

// The run to a palette's colours (or greys): the matrix is the only setting.
void build_palette_target(const run_context& run, const dither_palette& colors, bool linear,
                          dither_target& target) {
  target.fault = set_up_matrix(dither_power, matrix_kind_of(run.settings));
  if (target.fault) return;
  // -preview writes the colours mixed, by place, rather than what they write.
  const bool preview = run.settings.preview;
  const std::span<const rgb_pixel> written =
      colors.written.empty() || preview ? colors.colors : colors.written;
  target.colors = written;
  target.maxval = colors.maxval;
  target.color_count = written.size();
  target.own_palette = true;
  target.coded = !colors.codes.empty() && !preview;
  if (colors.colors.size() <= 256) {
    build_palette<std::uint8_t>(run, colors, linear, target);
    if (target.coded) write_codes<std::uint8_t>(colors, target);
  } else {
    build_palette<std::uint16_t>(run, colors, linear, target);
    if (target.coded) write_codes<std::uint16_t>(colors, target);
  }
}

// Sets the function of cube indexes of type Index, on a filled cube.
template <class Index>
void build_cube_indexes(const run_context& run, dither_output kind, dither_target& target) {
  fill_color_cube(target.cube);
  const dither_plan& plan = target.cube_plan.emplace(
      plan_dither(run.source.cols(), run.source.maxval(), target.cube, kind, run.settings.linear));
  index_slot<Index>(target) = [&plan](unsigned, const raster_piece& piece, std::span<Index> out) {
    dither_row(plan, piece.row, piece.col, piece.pixels, out);
  };
  target.colors = target.cube.entries;
  target.maxval = target.cube.cube_maxval;
  target.placement = &plan;
}

void build_cube_target(const run_context& run, dither_target& target) {
  const run_settings& settings = run.settings;
  // The subtractions wrap for a count of 0; pm_lcm takes that in its stride
  // and the shade checks report it.
  const std::uint32_t cube_maxval =
      pm_lcm(settings.red - 1, settings.green - 1, settings.blue - 1, settings.maxval);
  target.fault = output_maxval_fault(settings.maxval);
  if (!target.fault) {
    target.fault = set_up_dither(dither_power, settings.red, settings.green, settings.blue,
                                 cube_maxval, target.cube, matrix_kind_of(settings));
  }
  if (target.fault) return;
  target.maxval = cube_maxval;
  target.color_count = target.cube.entries.size();
  if (target.color_count <= 256) {
    build_cube_indexes<std::uint8_t>(run, dither_output::index8, target);
    return;
  }
  if (target.color_count <= 65536) {
    build_cube_indexes<std::uint16_t>(run, dither_output::index16, target);
    return;
  }
  // Larger cubes are never filled: the plan's per-channel samples give the
  // same colours from far smaller tables.
  const dither_plan& plan = target.cube_plan.emplace(plan_dither(
      run.source.cols(), run.source.maxval(), target.cube, dither_output::pixels, settings.linear));
  target.placement = &plan;
  if (full_scale_applies(output_of(settings), cube_maxval)) target.scale = sample_scale(cube_maxval);
  const std::vector<std::uint16_t>& scale = target.scale;
  target.pixels = [&plan, &scale](unsigned, const raster_piece& piece, std::span<rgb_pixel> out) {
    dither_row(plan, piece.row, piece.col, piece.pixels, out);
    if (!scale.empty()) {
      for (rgb_pixel& p : out) p = {scale[p.red], scale[p.green], scale[p.blue]};
    }
  };
}

// Pixels toned at a time on a worker: a piece is toned and dithered in
// parts of this size, which stay in its cache. A pixel's result depends
// only on its colour and place, so the parts give what the piece would.
constexpr std::size_t toned_part = 4096;

template <class Out>
void tone_first(piece_dither<Out>& slot, dither_target& target) {
  if (!slot) return;
  const tone_plan& plan = *target.tone;
  std::vector<std::vector<rgb_pixel>>& toned = target.toned;
  std::vector<tone_memo>& memos = target.memos.workers;
  slot = [dither = std::move(slot), &plan, &toned, &memos](unsigned worker, const raster_piece& piece,
                                                            std::span<Out> out) {
    const std::span<rgb_pixel> room = toned[worker];
    for (std::size_t at = 0, n = piece.pixels.size(); at < n; at += toned_part) {
      const std::size_t count = std::min(toned_part, n - at);
      raster_piece part = piece;
      part.col = piece.col + static_cast<std::uint32_t>(at);
      part.pixels = room.first(count);
      if (!piece.alpha.empty()) part.alpha = piece.alpha.subspan(at, count);
      tone_pixels(plan, memos[worker], piece.pixels.subspan(at, count), room.first(count));
      dither(worker, part, out.subspan(at, count));
    }
  };
}

// The tone stage in front of the target's function, at the maxval of the
// samples its plan takes.
void build_tone(const run_context& run, dither_target& target) {
  const unsigned workers = target.one_thread ? 1 : run.pool.slots();
  try {
    target.tone.emplace(plan_tone(run.settings.tone, run.source.maxval()));
    target.toned.assign(workers, std::vector<rgb_pixel>(toned_part));
    target.memos = memos_for(*target.tone, workers);
  } catch (const std::bad_alloc&) {
    target.out_of_memory = true;
    return;
  }
  tone_first(target.index8, target);
  tone_first(target.index16, target);
  tone_first(target.pixels, target);
}

}  // namespace

void build_target(const run_context& run, dither_target& target) {
  const run_settings& settings = run.settings;
  if (settings.gray) {
    // -gray N: N greys, at the output maxval the cube of N shades a channel
    // would have, mixed in linear light as a palette's colours are.
    target.fault = output_maxval_fault(settings.maxval);
    if (!target.fault) target.fault = gray_fault(*settings.gray);
    if (target.fault) return;
    target.greys = gray_palette(*settings.gray, settings.maxval);
    build_palette_target(run, target.greys, !settings.no_linear, target);
  } else if (run.palette != nullptr) {
    // A palette's dots mix as light unless asked otherwise.
    build_palette_target(run, *run.palette, !settings.no_linear, target);
  } else {
    build_cube_target(run, target);
  }
  if (!target.fault && !target.out_of_memory && tone_applies(settings.tone)) build_tone(run, target);
}
