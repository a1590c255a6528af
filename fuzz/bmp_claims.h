// An RLE BMP's codes can end its data at once or skip rows with a few
// bytes, so that a file of tens of bytes is a valid image of any size its
// header claims; the whole-image readings of the fuzz targets would hold
// it at 12 bytes a pixel. The targets leave out the RLE BMPs whose header
// claims more than this.
#pragma once

#include <cstdint>
#include <span>

inline constexpr std::uint64_t fuzzed_rle_bmp_pixels = std::uint64_t{1} << 22;

// Whether `bytes` begin with a BMP's file header and an info header (not
// the core one, which has no compression) that claims an RLE8 or RLE4
// image of more than fuzzed_rle_bmp_pixels.
inline bool claims_large_rle_bmp(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 34 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const auto u32 = [&](std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
  };
  if (u32(14) < 40) return false;
  const std::uint32_t compression = u32(30);
  if (compression != 1 && compression != 2) return false;
  const std::int64_t width = static_cast<std::int32_t>(u32(18));
  const std::int64_t height = static_cast<std::int32_t>(u32(22));
  const std::uint64_t cols = static_cast<std::uint64_t>(width < 0 ? -width : width);
  const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
  return cols * rows > fuzzed_rle_bmp_pixels;
}
