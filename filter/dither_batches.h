// The raster read on this thread in batches of row pieces while the batch
// before is dithered on the pool: decoding and dithering overlap, and the
// dither of a batch is split across the workers. Every piece is dithered
// into its own place, so the result does not depend on the workers.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <span>
#include <vector>

#include "imagelib/platform/worker_pool.h"
#include "imagelib/transform/pixel_source.h"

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

// Reads and dithers the whole raster of `source`. For each batch, in
// raster order: room(count) gives its room (a null `out` when the memory
// cannot be had: the rest is then read and checked, and the result is
// false); dither(worker, piece, out, opaque) fills a piece's part of it on
// the pool, with state kept by worker number; once a batch is done,
// deliver(room, count) is called here, batches in order. The three are
// called a batch or a piece at a time, never a pixel, so they are not
// templates: one instance serves each kind of result (8- and 16-bit
// indexes, colours).
template <class Out>
using batch_room_of = std::function<batch_room<Out>(std::size_t count)>;
template <class Out>
using piece_work = std::function<void(unsigned worker, const raster_piece& piece, Out* out,
                                      std::uint8_t* opaque)>;
template <class Out>
using batch_delivery = std::function<void(const batch_room<Out>& at, std::size_t count)>;

template <class Out>
bool dither_in_batches(pixel_source& source, worker_pool& pool, bool keep_alpha,
                       const batch_room_of<Out>& room, const piece_work<Out>& dither,
                       const batch_delivery<Out>& deliver);

extern template bool dither_in_batches(pixel_source&, worker_pool&, bool,
                                       const batch_room_of<std::uint8_t>&,
                                       const piece_work<std::uint8_t>&,
                                       const batch_delivery<std::uint8_t>&);
extern template bool dither_in_batches(pixel_source&, worker_pool&, bool,
                                       const batch_room_of<std::uint16_t>&,
                                       const piece_work<std::uint16_t>&,
                                       const batch_delivery<std::uint16_t>&);
extern template bool dither_in_batches(pixel_source&, worker_pool&, bool,
                                       const batch_room_of<rgb_pixel>&,
                                       const piece_work<rgb_pixel>&,
                                       const batch_delivery<rgb_pixel>&);
