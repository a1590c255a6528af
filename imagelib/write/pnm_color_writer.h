// Writing a PPM, or a PAM of RGB and alpha, piece by piece: pixels or
// palette indexes in, the encoded image out to a byte sink.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imagelib/write/byte_sink.h"
#include "imagelib/write/image_writer.h"
#include "imagelib/vorlix.h"

class pnm_color_writer final : public image_writer {
 public:
  // An image of `cols` by `rows` with the given maxval (1 to 65535): raw
  // P6 when `forceplain` is 0 (one byte a sample up to maxval 255, else
  // two, most significant first), plain P3 otherwise (lines of at most 70
  // characters, each row ending its line). Indexes are into `palette` (at
  // most 65536 colours, each sample at most maxval; raw output only).
  pnm_color_writer(byte_sink& sink, std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
                   int forceplain, std::span<const rgb_pixel> palette = {});

  // The same for a raw PAM of tuple type RGB_ALPHA whose alpha is either 0
  // or maxval: every write then gives, for each pixel, 1 (opaque) or 0.
  struct with_opaque_alpha {};
  pnm_color_writer(byte_sink& sink, std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
                   with_opaque_alpha, std::span<const rgb_pixel> palette = {});

  using image_writer::write_indexes;
  using image_writer::write_pixels;
  void write_pixels(std::span<const rgb_pixel> pixels, std::span<const std::uint8_t> opaque) override;
  void write_indexes(std::span<const std::uint8_t> indexes,
                     std::span<const std::uint8_t> opaque) override;
  void write_indexes(std::span<const std::uint16_t> indexes,
                     std::span<const std::uint8_t> opaque) override;
  bool held_all() override { return sink.kept_all(); }
  void finish() override;

 private:
  pnm_color_writer(byte_sink& sink, std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
                   bool plain, bool alpha, std::span<const rgb_pixel> palette);
  unsigned char* room(std::size_t count);
  void flush();
  void put(const char* text, std::size_t count);
  void write_header();
  void write_plain(std::span<const rgb_pixel> pixels);
  void encode_palette(std::span<const rgb_pixel> palette);
  template <class Index>
  void expand(std::span<const Index> indexes, std::span<const std::uint8_t> opaque);
  std::size_t bytes_per_pixel() const;

  byte_sink& sink;
  std::uint32_t cols;
  std::uint32_t rows;
  std::uint32_t maxval;
  bool plain;
  bool alpha;  // a PAM with an opaque-or-clear alpha after each pixel
  std::vector<unsigned char> buffer;
  std::size_t used = 0;
  std::size_t line = 0;      // characters on the current plain line
  std::uint32_t col = 0;     // the column of the next pixel
  // Each palette entry as 8 bytes, of which the first 3 or 6 are its
  // encoding; copying all 8 is cheaper than copying 3.
  std::vector<std::uint64_t> encoded_palette;
};
