// BMP files built field by field, to spell the faults of a real file and
// the layouts (top-down rows, RLE4, core headers) ImageMagick does not
// write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imagelib/vorlix.h"

struct tiny_bmp_layout {
  std::uint32_t info_bytes = 40;  // 12 writes a BITMAPCOREHEADER
  std::int32_t width = 2;
  std::int32_t height = 2;        // negative: top-down
  std::uint16_t planes = 1;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t colors_used = 0;
  std::vector<rgb_pixel> palette;      // B, G, R (and 0 but in a core header) each
  std::vector<std::uint32_t> masks;    // after a 40-byte header, else in the header's mask fields
  std::optional<std::uint32_t> pixel_offset;  // else just after the palette
  std::string pixels;                  // the pixel data as stored
};

std::string tiny_bmp(const tiny_bmp_layout& layout);

// Little-endian fields, for pixel data.
std::string le16(std::uint32_t value);
std::string le32(std::uint32_t value);
