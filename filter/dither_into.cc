/*
 * Dithers the raster batch by batch on a worker pool, either into an image writer or into held
 * indexes, with the result type set by whichever of the target's functions is present. Each
 * piece's work fills its results and, when alpha is kept, its opacity. On the writer path, each
 * finished batch is handed on at once. On the held path, results stay in the held store's room and
 * write_held writes them later, possibly in several passes and bottom up.
 */
#include "filter/dither_into.h"

#include <cstdint>
#include <span>

#include "filter/cube/dither_row.h"

namespace {

// The work of a piece for dither_in_batches: its results by `dither`, and
// its alpha when it is kept.
template <class Out>
piece_work<Out> work_of(const piece_dither<Out>& dither, const dither_plan& placement,
                        const alpha_plan* alpha) {
  // The lambda keeps references to `dither` and `placement`, so both must outlive every call; they
  // do here, because each caller passes it straight into dither_in_batches.
  return [&dither, &placement, alpha](unsigned worker, const raster_piece& piece, Out* out,
                                      std::uint8_t* opaque) {
    dither(worker, piece, std::span<Out>(out, piece.pixels.size()));
    if (alpha != nullptr) {
      // Opacity is dithered with the same placement plan as the colours, into the batch's opaque
      // room at the piece's row and column.
      dither_alpha_row(placement, *alpha, piece.row, piece.col, piece.alpha, {opaque, piece.alpha.size()});
    }
  };
}

void hand_on(image_writer& writer, std::span<const std::uint8_t> indexes,
             std::span<const std::uint8_t> opaque) {
  writer.write_indexes(indexes, opaque);
}
void hand_on(image_writer& writer, std::span<const std::uint16_t> indexes,
             std::span<const std::uint8_t> opaque) {
  writer.write_indexes(indexes, opaque);
}
void hand_on(image_writer& writer, std::span<const rgb_pixel> pixels,
             std::span<const std::uint8_t> opaque) {
  writer.write_pixels(pixels, opaque);
}

template <class Out>
bool into_writer(const run_context& run, const dither_target& target, const piece_dither<Out>& dither,
                 worker_pool& pool, image_writer& writer) {
  const bool alpha = run.settings.keep_alpha;
  // Without alpha an empty plan is built only to fill the constant, and work_of gets null so it is
  // never used.
  const alpha_plan opacity = alpha ? plan_alpha(*target.placement) : alpha_plan{};
  batch_buffers<Out> buffers(alpha);
  const bool read_all = dither_in_batches<Out>(
      run.reader, pool, alpha, [&](std::size_t count) { return buffers.room(count); },
      work_of(dither, *target.placement, alpha ? &opacity : nullptr),
      [&](const batch_room<Out>& at, std::size_t count) {
        std::span<const std::uint8_t> opaque;
        // Without alpha the opaque span stays empty, which is what the writer receives.
        if (alpha) opaque = {at.opaque, count};
        hand_on(writer, std::span<const Out>(at.out, count), opaque);
      });
  // False when a batch's room could not be had, or when the writer could not hold its output.
  return read_all && writer.held_all();
}

template <class Index>
bool into_held(const run_context& run, const dither_target& target, const piece_dither<Index>& dither,
               worker_pool& pool, held_indexes& held) {
  const bool alpha = run.settings.keep_alpha;
  const alpha_plan opacity = alpha ? plan_alpha(*target.placement) : alpha_plan{};
  return dither_in_batches<Index>(
      run.reader, pool, alpha, [&](std::size_t count) { return held.room<Index>(count); },
      work_of(dither, *target.placement, alpha ? &opacity : nullptr),
      [](const batch_room<Index>&, std::size_t) {});
}

}  // namespace

bool dither_into_writer(const run_context& run, const dither_target& target, worker_pool& pool,
                        image_writer& writer) {
  // The first function set decides the result type: 8-bit indexes first, then 16-bit, else pixels.
  if (target.index8) return into_writer(run, target, target.index8, pool, writer);
  if (target.index16) return into_writer(run, target, target.index16, pool, writer);
  return into_writer(run, target, target.pixels, pool, writer);
}

bool dither_into_held(const run_context& run, const dither_target& target, worker_pool& pool,
                      held_indexes& held) {
  if (target.index8) return into_held(run, target, target.index8, pool, held);
  // No pixel case: when index8 is empty, index16 is taken as set.
  return into_held(run, target, target.index16, pool, held);
}

void write_held(const dither_target& target, const held_indexes& held, image_writer& writer) {
  if (target.index8) {
    held.write_to<std::uint8_t>(writer);
  } else {
    held.write_to<std::uint16_t>(writer);
  }
}

void write_held(const dither_target& target, const held_indexes& held, image_writer& writer,
                std::size_t passes, bool bottom_up, std::size_t cols) {
  // With passes = 3, the whole held image is written three times over.
  for (std::size_t pass = 0; pass < passes; ++pass) {
    if (!bottom_up) {
      write_held(target, held, writer);
    } else if (target.index8) {
      // Bottom-up writes use `cols` to split the held indexes into rows.
      held.write_bottom_up<std::uint8_t>(writer, cols);
    } else {
      held.write_bottom_up<std::uint16_t>(writer, cols);
    }
  }
}
