/*
 * Reads the raster on this thread into one of two batches while the pool dithers the other, so the
 * batches alternate between filling and dithering. finish(s) waits on batch s's task group and
 * delivers it if it held work. A batch is finished before it is refilled, which keeps deliveries
 * in raster order.
 */
#include "filter/dither_batches.h"

#include <algorithm>

#include "filter/matrix/threshold_matrix.h"
#include "imagelib/memory_policy.h"

template <class Out>
bool dither_in_batches(pixel_source& source, worker_pool& pool, bool keep_alpha,
                       const batch_room_of<Out>& room, const piece_work<Out>& dither,
                       const batch_delivery<Out>& deliver) {
  struct batch {
    std::vector<rgb_pixel> pixels;
    std::vector<std::uint32_t> alpha;
    std::vector<raster_piece> pieces;
    batch_room<Out> at;
    std::size_t count = 0;
  };
  const unsigned parts = pool.slots();
  // One worker: a batch is one piece, read and dithered while in cache.
  std::size_t size =
      parts == 1 ? source.segment_size() : std::max(source.segment_size(), memory_policy::batch_pixels);
  batch batches[2];
  const auto make_room = [&] {
    for (batch& b : batches) {
      b.pixels.resize(size);
      if (keep_alpha) b.alpha.resize(size);
    }
  };
  try {
    make_room();
  } catch (const std::bad_alloc&) {
    // Workers whose batches cannot be had take the batches of one thread,
    // so that they fail only where one thread would.
    if (size == source.segment_size()) throw;
    for (batch& b : batches) {
      std::vector<rgb_pixel>().swap(b.pixels);
      std::vector<std::uint32_t>().swap(b.alpha);
    }
    size = source.segment_size();
    make_room();
  }
  // After the batches: a report leaves no task writing into freed memory.
  task_group groups[2] = {task_group(pool), task_group(pool)};
  bool in_flight[2] = {false, false};
  const auto finish = [&](int s) {
    groups[s].wait();
    if (in_flight[s]) deliver(batches[s].at, batches[s].count);
    in_flight[s] = false;
  };
  int s = 0;
  while (!source.done()) {
    batch& b = batches[s];
    b.pieces.clear();
    b.count = 0;
    while (!source.done() && b.count < size) {
      raster_piece piece;
      piece.row = source.row();
      piece.col = source.col();
      const std::size_t count = source.next_piece(size - b.count);
      const std::span<rgb_pixel> pixels(b.pixels.data() + b.count, count);
      std::span<std::uint32_t> alpha;
      if (keep_alpha) alpha = {b.alpha.data() + b.count, count};
      source.read(pixels, alpha);
      piece.pixels = pixels;
      piece.alpha = alpha;
      // Matrix rows up to this piece's row, capped at matrix_side, are filled on the reading
      // thread before the batch's tasks start.
      fill_threshold_rows(std::min(piece.row + 1, matrix_side));
      b.pieces.push_back(piece);
      b.count += count;
    }
    b.at = room(b.count);
    // Without room, the rest of the source is skipped and the other batch is finished and
    // delivered. This batch has no tasks yet, so nothing else is awaited.
    if (b.at.out == nullptr) {
      source.skip_rest();
      finish(1 - s);
      return false;
    }
    // Contiguous runs of pieces of about equal pixel counts, one a worker.
    std::size_t first = 0, done = 0;
    for (unsigned part = 0; part < parts && first < b.pieces.size(); ++part) {
      const std::size_t goal = b.count * (part + 1) / parts;
      std::size_t last = first, offset = done;
      while (last < b.pieces.size() && (done < goal || last == first)) done += b.pieces[last++].pixels.size();
      groups[s].run([&b, &dither, first, last, offset](unsigned worker) {
        std::size_t at = offset;
        for (std::size_t k = first; k < last; ++k) {
          const raster_piece& piece = b.pieces[k];
          dither(worker, piece, b.at.out + at, b.at.opaque != nullptr ? b.at.opaque + at : nullptr);
          at += piece.pixels.size();
        }
      });
      first = last;
    }
    in_flight[s] = true;
    // Waits for the other batch's dither and delivers it, so that batch is free to be refilled on
    // the next pass.
    finish(1 - s);
    s = 1 - s;
  }
  // After the swap, the last batch filled is 1 − s, since batch s was already finished inside the
  // loop.
  finish(1 - s);
  return true;
}

// One instance for each kind of result, matching the header's extern declarations.
template bool dither_in_batches(pixel_source&, worker_pool&, bool, const batch_room_of<std::uint8_t>&,
                                const piece_work<std::uint8_t>&, const batch_delivery<std::uint8_t>&);
template bool dither_in_batches(pixel_source&, worker_pool&, bool,
                                const batch_room_of<std::uint16_t>&,
                                const piece_work<std::uint16_t>&,
                                const batch_delivery<std::uint16_t>&);
template bool dither_in_batches(pixel_source&, worker_pool&, bool, const batch_room_of<rgb_pixel>&,
                                const piece_work<rgb_pixel>&, const batch_delivery<rgb_pixel>&);
