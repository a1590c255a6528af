// Palette indexes, and their alpha when it is kept, held in memory until
// the whole input is known to be good, then written.
#pragma once

#include <cstdint>
#include <span>

#include "filter/dither_batches.h"
#include "imagelib/write/held_bytes.h"
#include "imagelib/write/image_writer.h"

class held_indexes {
 public:
  explicit held_indexes(bool alpha) : alpha(alpha) {}

  // Room for `count` indexes of type Index (and their alpha), kept at once:
  // nothing reads it until the end. A null `out` when the memory cannot be
  // had.
  template <class Index>
  batch_room<Index> room(std::size_t count);

  // Writes every index held, with its alpha, to `writer`.
  template <class Index>
  void write_to(image_writer& writer) const;

  // Writes the indexes held, without alpha, as rows of `cols` from the
  // last to the first.
  template <class Index>
  void write_bottom_up(image_writer& writer, std::size_t cols) const;

 private:
  bool alpha;
  held_bytes indexes;
  held_bytes opaque;  // in blocks of its own, walked beside the indexes
};
