/*
 * Assembles a BMP from a tiny_bmp_layout: the file header, an info header of info_bytes bytes,
 * masks, a palette and the raw pixel bytes. Little-endian fields come from le16 and le32.
 */
#include <algorithm>

#include "tests/support/tiny_bmp.h"

std::string le16(std::uint32_t value) {
  return {static_cast<char>(value & 0xff), static_cast<char>(value >> 8 & 0xff)};
}

std::string le32(std::uint32_t value) { return le16(value & 0xffff) + le16(value >> 16); }

std::string tiny_bmp(const tiny_bmp_layout& layout) {
  std::string info = le32(layout.info_bytes);
  // A core header holds 16-bit sizes and no compression or later fields.
  if (layout.info_bytes == 12) {
    info += le16(static_cast<std::uint32_t>(layout.width)) + le16(static_cast<std::uint32_t>(layout.height));
    info += le16(layout.planes) + le16(layout.bits);
  } else {
    info += le32(static_cast<std::uint32_t>(layout.width)) + le32(static_cast<std::uint32_t>(layout.height));
    info += le16(layout.planes) + le16(layout.bits) + le32(layout.compression);
    // The image-size field counts the stored pixel bytes, followed by the two resolution fields.
    info += le32(static_cast<std::uint32_t>(layout.pixels.size())) + le32(2835) + le32(2835);
    info += le32(layout.colors_used) + le32(0);
  }
  std::string masks;
  for (const std::uint32_t mask : layout.masks) masks += le32(mask);
  // Past 40 bytes, the masks fill the header's own mask fields; otherwise they follow the header.
  if (layout.info_bytes > 40) {
    info += masks;
    masks.clear();
  }
  // The header is padded with zeros to info_bytes and then cut to it, so a small info_bytes yields
  // a truncated header.
  info.resize(std::max<std::size_t>(info.size(), layout.info_bytes), '\0');
  info.resize(layout.info_bytes);
  std::string palette;
  for (const rgb_pixel& color : layout.palette) {
    palette += static_cast<char>(color.blue);
    palette += static_cast<char>(color.green);
    palette += static_cast<char>(color.red);
    if (layout.info_bytes != 12) palette += '\0';
  }
  const std::string headers = info + masks + palette;
  const std::uint32_t offset = layout.pixel_offset.value_or(static_cast<std::uint32_t>(14 + headers.size()));
  std::string file = "BM" + le32(static_cast<std::uint32_t>(14 + headers.size() + layout.pixels.size())) +
                     le32(0) + le32(offset) + headers;
  // An offset past the headers leaves a zero-filled gap; a smaller offset still puts the pixels
  // right after the headers.
  if (offset > file.size()) file.resize(offset, '\0');
  return file + layout.pixels;
}
