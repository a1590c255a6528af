// A palette to dither to: the colours of a palette image, or of a palette
// given as text or by name, and reading it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "imagelib/vorlix.h"

// The colours of a palette image: its distinct pixel colours in reading
// order, with its maxval. A palette given as text may write other colours
// or codes than it mixes: then `written` holds the colours written, by
// code (a code no colour has is black), and `codes` each colour's code
// when it is not the colour's place.
struct dither_palette {
  std::vector<rgb_pixel> colors;
  std::uint32_t maxval = 0;
  std::vector<rgb_pixel> written = {};
  std::vector<std::uint16_t> codes = {};
};

inline constexpr std::size_t largest_palette = 65536;

// A colour of at most 16 bits a sample as one key, for tables of colours.
inline std::uint64_t color_key(const rgb_pixel& p) {
  return std::uint64_t{p.red} << 32 | std::uint64_t{p.green} << 16 | p.blue;
}

// Reads the palette image `path` (any image the reader takes; "-" is
// standard input). Every fault is reported as "palette PATH: <reason>".
dither_palette load_palette(const char* path);

// The distinct colours of the image on `stream`, or nothing when there are
// more than largest_palette. Reader faults are raised as they are.
std::optional<dither_palette> read_palette(std::FILE* stream);
