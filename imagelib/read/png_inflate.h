// The zlib stream of a PNG's image data, inflated piece by piece by zlib,
// as libspng inflates it: the same zlib finds the same faults at the same
// places, the output asked for in the same pieces (ISA-L, which is faster,
// takes streams that zlib refuses, and decodes ahead of the output asked
// for, which moves where a fault is found). And the checksums of chunks
// and of the inflated data: by ISA-L where the build has it, by zlib
// otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class png_inflater {
 public:
  png_inflater();
  ~png_inflater();
  png_inflater(const png_inflater&) = delete;
  png_inflater& operator=(const png_inflater&) = delete;

  enum class status {
    going,     // it took all of `in` or filled all of `out`
    finished,  // the stream, with its checksum, has ended
    damaged,   // the stream is not a sound zlib stream
  };

  // Inflates from the front of `in` into the front of `out`, and drops
  // from both what it took and gave.
  status inflate(std::span<const unsigned char>& in, std::span<unsigned char>& out);

  struct state;

 private:
  std::unique_ptr<state> self;
};

// The CRC-32 of `bytes` after `crc` (0 to start), and their Adler-32
// after `adler` (1 to start).
std::uint32_t png_crc(std::uint32_t crc, std::span<const unsigned char> bytes);
std::uint32_t png_adler(std::uint32_t adler, std::span<const unsigned char> bytes);
