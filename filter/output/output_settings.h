// What the command line asks of the output, and its checks in the order
// they are reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "imagelib/vorlix.h"

struct output_settings {
  bool png = false;         // a PNG rather than a PNM or PAM
  bool raw = false;         // only the indexes, packed
  unsigned bits = 0;        // bits an index of -raw; 0: the least that holds them
  bool full_scale = false;  // PNM and PAM at maxval 255 (65535), samples scaled
  bool alpha = false;       // the alpha dithered and written
  bool bmp = false;         // a BMP rather than a PNM or PAM
  // Packings of -raw.
  bool planes = false;      // 1-bit planes, one an entry after the first, 0 where it is
  bool invert = false;      // every bit written flipped
  bool lsb_first = false;   // a byte's first pixel in its lowest bits
  bool bottom_up = false;   // rows last to first
  bool preview = false;     // the colours the entries show, as PNM or PNG
  // A panel by name and the size it takes (0 by 0: no panel).
  std::string_view panel = {};
  std::uint32_t panel_cols = 0;
  std::uint32_t panel_rows = 0;
};

// The fault of a -gray shade count, if it has one.
std::optional<pm_failure> gray_fault(std::uint32_t shades);

// The fault of the output settings for `colors` colours of a `cols` by
// `rows` image, if they have one: an image of another size than the
// panel's; -preview with -raw or -bmp; -bmp with -png, with -raw, with alpha, or
// of an image whose file would pass 4 GiB; a packing of -raw without -raw;
// -raw with alpha, with -png, -bits of a size an index cannot take, more
// colours than 8 bits or the bits asked for hold; in that order; -planes
// with -bits other than 1, or of a single colour, in place of the bits'
// check. With `coded`, `colors` is the highest code + 1, and the report
// names the code.
std::optional<pm_failure> output_fault(const output_settings& output, std::size_t colors,
                                       std::uint32_t cols, std::uint32_t rows, bool coded = false);

// The bits an index of -raw takes: as asked, or the least of 1, 2, 4 and 8
// that holds every index; 1 for planes.
unsigned raw_bits(const output_settings& output, std::size_t colors);

// How many times the whole raster is written: once, or once a plane.
std::size_t raw_passes(const output_settings& output, std::size_t colors);

// Whether the output is written only once the whole raster is held, in an
// order other than the one it is dithered in.
bool writes_from_whole_raster(const output_settings& output);

// Whether -fullscale changes the samples of a PNM or PAM of `maxval`, and
// the maxval it writes instead.
bool full_scale_applies(const output_settings& output, std::uint32_t maxval);
std::uint32_t full_scale_maxval(std::uint32_t maxval);
