// Interlaced PNGs are held whole, in a block of 4 or 8 bytes a pixel that a
// plain build maps and touches only as the passes fill it. Under
// AddressSanitizer, as the fuzz targets run, a block of gigabytes costs
// seconds a run or passes libFuzzer's malloc limit: the targets leave out
// the files whose header claims more than this.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

inline constexpr std::uint64_t fuzzed_interlaced_pixels = std::uint64_t{1} << 22;

// Whether `bytes` begin with a PNG signature and a header that claims an
// interlaced image of more than fuzzed_interlaced_pixels.
inline bool claims_large_interlaced_png(std::span<const std::uint8_t> bytes) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 29 || std::memcmp(bytes.data(), signature, 8) != 0 ||
      std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    return false;
  }
  const auto u32 = [&](std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
  };
  return bytes[28] != 0 && std::uint64_t{u32(16)} * u32(20) > fuzzed_interlaced_pixels;
}
