// Writing a PPM image piece by piece: pixels or palette indexes in, the
// encoded image out to a stream, or held in memory until it is committed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "imagelib/write/held_bytes.h"
#include "imagelib/vorlix.h"

class ppm_writer {
 public:
  // An image of `cols` by `rows` with the given maxval (1 to 65535): raw
  // P6 when `forceplain` is 0 (one byte a sample up to maxval 255, else
  // two, most significant first), plain P3 otherwise (lines of at most 70
  // characters, each row ending its line). With `hold`, nothing reaches
  // the stream before finish(): the encoded raster is kept in memory.
  ppm_writer(std::FILE* stream, std::uint32_t cols, std::uint32_t rows,
             std::uint32_t maxval, int forceplain, bool hold = false);

  // The same for a raw PAM of tuple type RGB_ALPHA whose alpha is either 0
  // or maxval: every write then gives, for each pixel, 1 (opaque) or 0.
  struct with_opaque_alpha {};
  ppm_writer(std::FILE* stream, std::uint32_t cols, std::uint32_t rows,
             std::uint32_t maxval, with_opaque_alpha, bool hold = false);

  // Encodes the next pixels of the raster, in order; every sample is at
  // most maxval. Rows end every `cols` pixels, so a row may come in pieces.
  void write_pixels(std::span<const rgb_pixel> pixels, std::span<const std::uint8_t> opaque = {});

  // Encodes the next pixels given as indexes into `palette` (raw output
  // only, without holding; a palette of at most 65536 colours, each sample
  // at most maxval). The palette is encoded once and kept for later calls
  // with the same palette.
  void write_indexes(std::span<const std::uint8_t> indexes, std::span<const rgb_pixel> palette,
                     std::span<const std::uint8_t> opaque = {});
  void write_indexes(std::span<const std::uint16_t> indexes, std::span<const rgb_pixel> palette,
                     std::span<const std::uint8_t> opaque = {});

  // True when held output could not get memory: what is held is incomplete
  // and finish() must not be called.
  bool out_of_memory() const { return hold_failed; }
  bool held_all() const { return !hold_failed; }

  // Writes what is still buffered and, when holding, the header and the
  // held raster, to the stream (which pm_close then flushes and checks).
  // Write errors are reported.
  void finish();

 private:
  ppm_writer(std::FILE* stream, std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
             bool plain, bool alpha, bool hold);
  unsigned char* room(std::size_t count);
  void flush();
  void put(const char* text, std::size_t count);
  void write_header();
  void write_plain(std::span<const rgb_pixel> pixels);
  void encode_palette(std::span<const rgb_pixel> palette);
  template <class Index>
  void expand(std::span<const Index> indexes, std::span<const rgb_pixel> palette,
              std::span<const std::uint8_t> opaque);
  std::size_t bytes_per_pixel() const;

  std::FILE* stream;
  std::uint32_t cols;
  std::uint32_t rows;
  std::uint32_t maxval;
  bool plain;
  bool alpha;  // a PAM with an opaque-or-clear alpha after each pixel
  bool hold;
  bool hold_failed = false;
  std::vector<unsigned char> buffer;
  std::size_t used = 0;
  std::size_t line = 0;      // characters on the current plain line
  std::uint32_t col = 0;     // the column of the next pixel
  held_bytes held;
  // Each palette entry as 8 bytes, of which the first 3 or 6 are its
  // encoding; copying all 8 is cheaper than copying 3.
  std::vector<std::uint64_t> encoded_palette;
  const rgb_pixel* palette_source = nullptr;
};
