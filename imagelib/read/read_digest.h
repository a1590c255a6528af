// What one reading of a stream saw: a digest of its bytes in order, the
// same however they came in pieces, so that a second reading of a file can
// be told from the first by its bytes alone, whatever the file's times say.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>

struct read_digest {
  std::uint64_t bytes = 0;           // the bytes taken so far
  std::uint64_t limit = UINT64_MAX;  // bytes past this many are left out
  // Four lanes, each taking every fourth 8-byte word of 32-byte blocks:
  // each step is one to one in the lane and in the word, so a change of
  // one word always changes its lane.
  std::array<std::uint64_t, 4> lanes = {0x243f6a8885a308d3, 0x13198a2e03707344,
                                        0xa4093822299f31d0, 0x082efa98ec4e6c89};
  std::array<unsigned char, 32> partial{};  // the bytes of the unfinished block
};

// Takes the next bytes of the reading, up to the digest's limit.
void add_to_digest(read_digest& digest, std::span<const unsigned char> bytes);

// Takes no more bytes.
inline void stop_digest(read_digest& digest) { digest.limit = digest.bytes; }

// Reads `stream` on until the digest has taken `bytes` bytes, or to its
// end. Read errors are reported.
void read_into_digest(read_digest& digest, std::FILE* stream, std::uint64_t bytes);

// Whether two readings took the same bytes.
bool same_bytes(const read_digest& a, const read_digest& b);
