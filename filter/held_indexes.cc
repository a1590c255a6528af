/*
 * Holds dithered palette indexes, and optionally a byte of alpha each, in two held_bytes stores.
 * The stores are filled through room and read back by write_to or write_bottom_up. Each store is
 * cut into blocks of its own, so the readers first list the non-empty blocks, then walk them and
 * split writes wherever a block ends.
 */
#include "filter/held_indexes.h"

#include <algorithm>
#include <vector>

namespace {

// The held bytes as one list of blocks.
std::vector<std::span<const unsigned char>> blocks_of(const held_bytes& held) {
  std::vector<std::span<const unsigned char>> blocks;
  held.for_each([&](std::span<const unsigned char> bytes) {
    // Empty blocks are dropped, so every walk below moves forward on each block it visits.
    if (!bytes.empty()) blocks.push_back(bytes);
  });
  return blocks;
}

}  // namespace

template <class Index>
batch_room<Index> held_indexes::room(std::size_t count) {
  batch_room<Index> at;
  auto* out = reinterpret_cast<Index*>(indexes.room(count * sizeof(Index)));
  std::uint8_t* alive = alpha ? opaque.room(count) : nullptr;
  // Nothing is kept unless both rooms were had, so the two stores hold the same count.
  if (out == nullptr || (alpha && alive == nullptr)) return at;
  indexes.keep(count * sizeof(Index));
  if (alpha) opaque.keep(count);
  at.out = out;
  at.opaque = alive;
  return at;
}

template <class Index>
void held_indexes::write_to(image_writer& writer) const {
  const auto index_blocks = blocks_of(indexes);
  const auto alpha_blocks = alpha ? blocks_of(opaque) : std::vector<std::span<const unsigned char>>();
  std::size_t a = 0, a_used = 0;
  for (std::span<const unsigned char> block : index_blocks) {
    const std::span<const Index> all(reinterpret_cast<const Index*>(block.data()),
                                     block.size() / sizeof(Index));
    std::size_t done = 0;
    while (done < all.size()) {
      std::size_t count = all.size() - done;
      std::span<const std::uint8_t> alive;
      if (alpha) {
        // Alpha blocks end at other places than index blocks, so each write runs only to the
        // nearer end. For example, 100 indexes over alpha blocks of 60 and 40 go out as two
        // writes.
        count = std::min(count, alpha_blocks[a].size() - a_used);
        alive = alpha_blocks[a].subspan(a_used, count);
        a_used += count;
        if (a_used == alpha_blocks[a].size()) {
          ++a;
          a_used = 0;
        }
      }
      writer.write_indexes(all.subspan(done, count), alive);
      done += count;
    }
  }
}

template <class Index>
void held_indexes::write_bottom_up(image_writer& writer, std::size_t cols) const {
  // The blocks and where each starts, in indexes; a row may span blocks.
  const auto blocks = blocks_of(indexes);
  std::vector<std::size_t> starts;
  std::size_t total = 0;
  for (std::span<const unsigned char> block : blocks) {
    starts.push_back(total);
    total += block.size() / sizeof(Index);
  }
  // This guards the division by cols below.
  if (cols == 0) return;
  std::size_t b = blocks.size();
  // The walk starts at the end of the last whole row, and the total % cols indexes past it are not
  // written. With 10 indexes and cols 4, indexes 4 to 7 go out, then 0 to 3.
  for (std::size_t row_end = total - total % cols; row_end >= cols; row_end -= cols) {
    std::size_t at = row_end - cols;
    while (b > 0 && starts[b - 1] > at) --b;
    if (b == 0) return;
    // From block b - 1 on, which holds the row's first index.
    for (std::size_t k = b - 1; at < row_end; ++k) {
      const std::span<const Index> all(reinterpret_cast<const Index*>(blocks[k].data()),
                                       blocks[k].size() / sizeof(Index));
      const std::size_t from = at - starts[k];
      const std::size_t count = std::min(all.size() - from, row_end - at);
      writer.write_indexes(all.subspan(from, count), {});
      at += count;
    }
  }
}

// The templates are defined here, so only these 8- and 16-bit forms can be used elsewhere.
template batch_room<std::uint8_t> held_indexes::room(std::size_t);
template batch_room<std::uint16_t> held_indexes::room(std::size_t);
template void held_indexes::write_to<std::uint8_t>(image_writer&) const;
template void held_indexes::write_to<std::uint16_t>(image_writer&) const;
template void held_indexes::write_bottom_up<std::uint8_t>(image_writer&, std::size_t) const;
template void held_indexes::write_bottom_up<std::uint16_t>(image_writer&, std::size_t) const;
