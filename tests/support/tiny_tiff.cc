/*
 * Builds a little-endian TIFF in memory from a tiny_tiff_layout. It writes the eight-byte header
 * that points at the directory, then the strip's samples padded to an even length, then a
 * directory of nine one-value entries describing that one strip, and finally a zero next-directory
 * offset. cut_at then truncates the whole file, so a test can spell out a short file.
 */
#include "tests/support/tiny_tiff.h"

#include <vector>

namespace {

// Low byte first. For example, 0x0102 is written as the bytes 02 01.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8 & 0xff);
}

// Low half first, so 0x12345678 becomes the bytes 78 56 34 12.
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

}  // namespace

std::string tiny_tiff(const tiny_tiff_layout& layout) {
  std::string data = layout.data;
  if (data.empty()) {
    // The cast keeps i * 7 modulo 256. The default 4 by 3 image gets the twelve samples 0, 7, 14
    // and so on up to 77.
    for (std::uint32_t i = 0; i < layout.width * layout.height; ++i) data += static_cast<char>(i * 7);
  }
  const auto strip_at = std::uint32_t{8};
  const auto size = static_cast<std::uint32_t>(data.size());
  // The default offset rounds the end of the strip up to an even number. Twelve samples put the
  // directory at 20, and thirteen put it at 8 + 13 + 1 = 22.
  const std::uint32_t directory = layout.directory_at != 0 ? layout.directory_at : strip_at + size + (size & 1);
  std::string out("II*\0", 4);
  put32(out, directory);
  out += data;
  if (size & 1) out += '\0';
  // Tag, type (3 SHORT, 4 LONG), one value each.
  const struct {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t value;
  } entries[] = {{256, 4, layout.width},     {257, 4, layout.height}, {258, 3, layout.bits},
                 {259, 3, layout.compression}, {262, 3, layout.photometric}, {273, 4, strip_at},
                 {277, 3, 1},                {278, 4, layout.height}, {279, 4, size}};
  put16(out, sizeof entries / sizeof entries[0]);
  for (const auto& e : entries) {
    put16(out, e.tag);
    put16(out, e.type);
    put32(out, 1);
    // A SHORT value fills the first two bytes of the four-byte value field, and the other two
    // bytes are zero.
    if (e.type == 3) {
      put16(out, e.value);
      put16(out, 0);
    } else {
      put32(out, e.value);
    }
  }
  put32(out, 0);
  // With the default SIZE_MAX, nothing is ever cut.
  if (layout.cut_at < out.size()) out.resize(layout.cut_at);
  return out;
}
