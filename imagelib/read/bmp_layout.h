// What a BMP's headers say: its size, row order, pixel format, channel
// masks and palette, read and checked before any pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "imagelib/read/input_buffer.h"
#include "imagelib/vorlix.h"

// One channel of a 16 or 32-bit pixel: its bits within the pixel.
struct bmp_mask {
  std::uint32_t mask = 0;
  unsigned shift = 0;  // moves the mask's top bit to bit 31
  unsigned bits = 0;   // 0: the pixel has no such channel
};

enum class bmp_coding { rgb, rle8, rle4, bitfields };

struct bmp_layout {
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  bool top_down = false;
  unsigned bits = 0;  // a stored pixel: 1, 4, 8, 16, 24 or 32
  bmp_coding coding = bmp_coding::rgb;
  bmp_mask red, green, blue, alpha_mask;
  std::vector<rgb_pixel> palette;  // 8-bit colours; empty above 8 bits a pixel
  std::uint32_t pixel_offset = 0;  // where the pixel data starts in the file
  std::uint64_t headers_end = 0;   // the bytes of the headers, masks and palette
};

// Reads the file header, the info header, any masks after it and the
// palette: `headers_end` bytes of `in`. Every fault is reported as
// "BMP: <reason>", before any pixel.
bmp_layout read_bmp_layout(input_buffer& in);

// The 8-bit sample of a masked channel of `pixel`, as ImageMagick scales
// it: the channel's bits moved to the top of 16, a 5 or 6-bit channel's
// top bits repeated below it up to 8 (so they reach 255; 4 bits reach only
// 240), the top byte repeated in the low one for channels of at most 8
// bits, and the 16 bits rounded to 8.
unsigned bmp_channel(std::uint32_t pixel, const bmp_mask& mask);
