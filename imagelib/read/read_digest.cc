/*
 * Folds a stream's bytes into four 64-bit lanes, 32 bytes a block, keeping up to 31 trailing bytes
 * in `partial`, so the result does not depend on how the bytes arrive in pieces. add_to_digest
 * clips input to the limit, completes any held block, mixes whole blocks and keeps the rest;
 * read_into_digest feeds it from a stream; same_bytes compares two results.
 */
#include "imagelib/read/read_digest.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "imagelib/vorlix.h"

namespace {

constexpr std::size_t block_bytes = 32;

// A lane's step: multiplication by an odd number, an addition and a
// rotation are each one to one, and the rotation carries the high bits,
// which a product leaves unmixed, back to the low ones.
inline std::uint64_t mix(std::uint64_t lane, std::uint64_t word) {
  lane += word * 0xc2b2ae3d27d4eb4f;
  lane = (lane << 31) | (lane >> 33);
  return lane * 0x9e3779b185ebca87;
}

void add_blocks(std::array<std::uint64_t, 4>& lanes, const unsigned char* bytes,
                std::size_t blocks) {
  std::uint64_t a = lanes[0], b = lanes[1], c = lanes[2], d = lanes[3];
  for (std::size_t i = 0; i < blocks; ++i, bytes += block_bytes) {
    std::uint64_t w[4];
    // memcpy allows unaligned input; words are taken in the machine's byte order.
    std::memcpy(w, bytes, sizeof w);
    a = mix(a, w[0]);
    b = mix(b, w[1]);
    c = mix(c, w[2]);
    d = mix(d, w[3]);
  }
  lanes = {a, b, c, d};
}

}  // namespace

void add_to_digest(read_digest& digest, std::span<const unsigned char> bytes) {
  if (digest.bytes >= digest.limit) return;
  // With limit 100, 90 bytes taken and 20 offered, only 10 are kept.
  bytes = bytes.first(static_cast<std::size_t>(
      std::min<std::uint64_t>(bytes.size(), digest.limit - digest.bytes)));
  // Taken from the count before this call's bytes are added.
  const std::size_t held = static_cast<std::size_t>(digest.bytes % block_bytes);
  digest.bytes += bytes.size();
  std::size_t at = 0;
  if (held != 0) {
    // Complete the unfinished block first.
    at = std::min(bytes.size(), block_bytes - held);
    std::memcpy(digest.partial.data() + held, bytes.data(), at);
    // With 20 held and 5 new bytes, 25 < 32, so the block stays unfinished.
    if (held + at < block_bytes) return;
    add_blocks(digest.lanes, digest.partial.data(), 1);
  }
  const std::size_t blocks = (bytes.size() - at) / block_bytes;
  add_blocks(digest.lanes, bytes.data() + at, blocks);
  at += blocks * block_bytes;
  // Fewer than 32 bytes remain; they start at offset 0, since any held block was completed above.
  std::memcpy(digest.partial.data(), bytes.data() + at, bytes.size() - at);
}

void read_into_digest(read_digest& digest, std::FILE* stream, std::uint64_t bytes) {
  std::vector<unsigned char> piece(std::size_t{64} << 10);
  while (digest.bytes < bytes) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), bytes - digest.bytes));
    const std::size_t got = std::fread(piece.data(), 1, want, stream);
    if (got == 0) {
      if (std::ferror(stream)) pm_error("error reading the input: %s", std::strerror(errno));
      // End of stream stops the reading short of `bytes`, without a report.
      return;
    }
    add_to_digest(digest, {piece.data(), got});
  }
}

bool same_bytes(const read_digest& a, const read_digest& b) {
  const std::size_t held = static_cast<std::size_t>(a.bytes % block_bytes);
  return a.bytes == b.bytes && a.lanes == b.lanes &&
         std::memcmp(a.partial.data(), b.partial.data(), held) == 0;
}
