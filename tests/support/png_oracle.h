// What the PNG reader must make of a file whose rows it inflates and
// unfilters itself: libspng's decode of it, row by row, with the reader's
// limits and checksum actions, then its chunks to the end; but where
// libspng reads the image and zlib, inflating all the image data to the
// stream's end, refuses it (libspng asks zlib for the rows only), zlib's
// fault: "IDAT stream too short" when the data runs out, "IDAT stream
// error" when it is damaged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct png_outcome {
  std::string report;                  // the reader's line after the program's name; empty when read
  std::vector<std::uint16_t> samples;  // red, green, blue, alpha of each pixel, of 8 or 16 bits
  bool operator==(const png_outcome&) const = default;
};

// libspng's outcome alone, its samples of 16 bits or of 8; nothing when
// libspng finds a tRNS chunk (the reader leaves such layouts to libspng).
std::optional<png_outcome> libspng_png_outcome(std::span<const std::uint8_t> file, bool sixteen);

// The outcome the reader must give: libspng's, or zlib's fault where
// libspng reads the image and zlib refuses the whole stream.
std::optional<png_outcome> expected_png_outcome(std::span<const std::uint8_t> file, bool sixteen);

// zlib's verdict on the image data of `file` (its image data chunks, from
// the first to the last of those in a row, as far as the file goes),
// inflated to the stream's end, bytes after the end allowed: 0, or the
// libspng code whose message the reader reports.
int full_inflate_fault(std::span<const std::uint8_t> file);
