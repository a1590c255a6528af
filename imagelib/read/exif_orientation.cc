#include "imagelib/read/exif_orientation.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned char exif_signature[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t orientation_tag = 0x0112;
constexpr std::uint16_t short_type = 3;
constexpr std::size_t entry_bytes = 12;

// Reads the block's numbers in its byte order; every read is checked
// against the block's end by the caller.
struct tiff_block {
  std::span<const unsigned char> bytes;
  bool big_endian;

  std::uint32_t u16(std::size_t at) const {
    const unsigned a = bytes[at], b = bytes[at + 1];
    return big_endian ? (a << 8 | b) : (b << 8 | a);
  }
  std::uint32_t u32(std::size_t at) const {
    const std::uint32_t a = u16(at), b = u16(at + 2);
    return big_endian ? (a << 16 | b) : (b << 16 | a);
  }
  // Whether `count` bytes from `at` lie inside the block (no overflow:
  // both are far below 2^63).
  bool holds(std::uint64_t at, std::uint64_t count) const { return at + count <= bytes.size(); }
};

}  // namespace

orientation exif_orientation(std::span<const unsigned char> tiff) {
  if (tiff.size() < 8) return upright;
  tiff_block block{tiff, false};
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    block.big_endian = true;
  } else if (tiff[0] != 'I' || tiff[1] != 'I') {
    return upright;
  }
  if (block.u16(2) != 42) return upright;
  const std::uint64_t directory = block.u32(4);
  if (!block.holds(directory, 2)) return upright;
  const std::uint32_t entries = block.u16(directory);
  // A directory that claims more entries than the block holds is malformed.
  if (!block.holds(directory + 2, std::uint64_t{entries} * entry_bytes)) return upright;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint64_t at = directory + 2 + std::uint64_t{i} * entry_bytes;
    if (block.u16(at) != orientation_tag) continue;
    // The first Orientation entry decides; a value of another type or
    // count, or out of range, is none.
    if (block.u16(at + 2) != short_type || block.u32(at + 4) != 1) return upright;
    const std::uint32_t value = block.u16(at + 8);
    if (value < 1 || value > 8) return upright;
    return orientation{static_cast<std::uint8_t>(value)};
  }
  return upright;
}

bool is_jpeg_exif(std::span<const unsigned char> app1) {
  return app1.size() >= sizeof exif_signature &&
         std::memcmp(app1.data(), exif_signature, sizeof exif_signature) == 0;
}

orientation jpeg_exif_orientation(std::span<const unsigned char> app1) {
  if (!is_jpeg_exif(app1)) return upright;
  return exif_orientation(app1.subspan(sizeof exif_signature));
}
