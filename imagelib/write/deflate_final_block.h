// Where a raw deflate stream's final block begins and where the stream
// ends, to the bit: found by walking its blocks (their codes decoded, no
// bytes written), so that a whole stream can be made one piece of a longer
// one, its final flag cleared and its end brought to a byte.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

struct deflate_stream_bits {
  std::size_t final_header = 0;  // the bit that flags the final block
  std::size_t end = 0;           // the first bit after its end-of-block code
};

// Nothing when the bytes are not a whole, valid deflate stream.
std::optional<deflate_stream_bits> find_final_block(std::span<const unsigned char> stream);

// Turns a whole stream (in `stream`) into one that a further stream may
// follow: its final flag cleared, an empty stored block after it (as a
// sync flush ends), so that it ends on a byte. False as find_final_block.
bool make_stream_continue(std::vector<unsigned char>& stream);
