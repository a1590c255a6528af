// The raster read on this thread in batches of row pieces while the batch
// before is dithered on the pool: decoding and dithering overlap, and the
// dither of a batch is split across the workers. Every piece is dithered
// into its own place, so the result does not depend on the workers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "filter/matrix/threshold_matrix.h"
#include "imagelib/read/image_reader.h"
#include "imagelib/memory_policy.h"
#include "imagelib/platform/worker_pool.h"

// One piece of the raster read, and its alpha when it is kept.
struct raster_piece {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::span<const rgb_pixel> pixels;
  std::span<const std::uint32_t> alpha;  // empty unless alpha is kept
};

// Where a batch's results go: `out` gets one result a pixel, `opaque` (when
// alpha is kept) one byte a pixel.
template <class Out>
struct batch_room {
  Out* out = nullptr;
  std::uint8_t* opaque = nullptr;
};

// Rooms for results that are handed on once their batch is done: one for
// each of the two batches in flight.
template <class Out>
class batch_buffers {
 public:
  explicit batch_buffers(bool opaque) : with_opaque(opaque) {}

  // Room for `count` results; a null `out` when the memory cannot be had.
  batch_room<Out> room(std::size_t count) {
    batch_room<Out> at;
    try {
      out[next].resize(count);
      if (with_opaque) opaque[next].resize(count);
    } catch (const std::bad_alloc&) {
      return at;
    }
    at.out = out[next].data();
    if (with_opaque) at.opaque = opaque[next].data();
    next = 1 - next;
    return at;
  }

 private:
  bool with_opaque;
  std::vector<Out> out[2];
  std::vector<std::uint8_t> opaque[2];
  int next = 0;
};

// Reads and dithers the whole raster of `reader`. For each batch, in
// raster order: room(count) gives its room (a null `out` when the memory
// cannot be had: the rest is then read and checked, and the result is
// false); dither(worker, piece, out, opaque) fills a piece's part of it on
// the pool, with state kept by worker number; once a batch is done,
// deliver(room, count) is called here, batches in order.
template <class Out, class Room, class Dither, class Deliver>
bool dither_in_batches(image_reader& reader, worker_pool& pool, bool keep_alpha, Room room,
                       Dither dither, Deliver deliver) {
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
      parts == 1 ? reader.segment_size() : std::max(reader.segment_size(), memory_policy::batch_pixels);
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
    if (size == reader.segment_size()) throw;
    for (batch& b : batches) {
      std::vector<rgb_pixel>().swap(b.pixels);
      std::vector<std::uint32_t>().swap(b.alpha);
    }
    size = reader.segment_size();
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
  while (!reader.done()) {
    batch& b = batches[s];
    b.pieces.clear();
    b.count = 0;
    while (!reader.done() && b.count < size) {
      raster_piece piece;
      piece.row = reader.row();
      piece.col = reader.col();
      const std::size_t count = reader.next_piece(size - b.count);
      const std::span<rgb_pixel> pixels(b.pixels.data() + b.count, count);
      std::span<std::uint32_t> alpha;
      if (keep_alpha) alpha = {b.alpha.data() + b.count, count};
      reader.read(pixels, alpha);
      piece.pixels = pixels;
      piece.alpha = alpha;
      fill_threshold_rows(std::min(piece.row + 1, matrix_side));
      b.pieces.push_back(piece);
      b.count += count;
    }
    b.at = room(b.count);
    if (b.at.out == nullptr) {
      reader.skip_rest();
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
    finish(1 - s);
    s = 1 - s;
  }
  finish(1 - s);
  return true;
}
