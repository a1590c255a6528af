// TIFF files built byte by byte: one little-endian grey image of 8 bits in
// one strip, its samples first and its directory after them. Small enough
// to spell every fault of a real file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct tiny_tiff_layout {
  std::uint32_t width = 4;
  std::uint32_t height = 3;
  std::uint16_t compression = 1;      // 1 none, 5 LZW, 8 Deflate, 32773 PackBits
  std::uint16_t photometric = 1;      // min-is-black
  std::uint16_t bits = 8;
  std::string data;                   // the strip; width × height ramp samples when empty
  std::uint32_t directory_at = 0;     // the directory's offset; after the strip when 0
  std::size_t cut_at = SIZE_MAX;      // the file ends after this many bytes
};

std::string tiny_tiff(const tiny_tiff_layout& layout = {});
