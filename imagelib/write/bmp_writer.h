// Writing a BMP image: palette indexes at 1, 4 or 8 bits for at most 256
// colours, else 24-bit colour; rows bottom-up, each padded to 4 bytes,
// after a BITMAPINFOHEADER.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "imagelib/vorlix.h"
#include "imagelib/write/byte_sink.h"
#include "imagelib/write/held_bytes.h"
#include "imagelib/write/image_writer.h"

// The bits a pixel of a BMP takes for `colors` palette entries (0 when it
// is given colours): 1, 4 or 8 for at most 256 entries, else 24.
unsigned bmp_bits(std::size_t colors);

// The whole file's size, when it fits the header's 32 bits and the width
// and height their signed 32.
std::optional<std::uint32_t> bmp_file_size(std::uint32_t cols, std::uint32_t rows, std::size_t colors);

class bmp_writer final : public image_writer {
 public:
  // A BMP of `cols` by `rows`: indexed
  // when `palette` has at most 256 entries, each written as its colour
  // (samples up to maxval, scaled to 8 bits) and each index as it is
  // given; else 24-bit, the colours given or the palette's of the indexes.
  // The file's first row is the image's last, so the packed rows are held
  // here, the one copy of the image, and all the bytes go to `sink` at
  // finish(). An image too large for a BMP (bmp_file_size) keeps none of
  // its pixels, so that a held run reports its size once the input is
  // read, not a lack of memory; its finish() reports the size.
  bmp_writer(byte_sink& sink, std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
             std::span<const rgb_pixel> palette);

  using image_writer::write_indexes;
  using image_writer::write_pixels;
  void write_pixels(std::span<const rgb_pixel> pixels, std::span<const std::uint8_t> opaque) override;
  void write_indexes(std::span<const std::uint8_t> indexes,
                     std::span<const std::uint8_t> opaque) override;
  void write_indexes(std::span<const std::uint16_t> indexes,
                     std::span<const std::uint8_t> opaque) override;

  // False when the held rows could not get memory.
  bool held_all() override { return !lost && sink.kept_all(); }

  // Writes the headers, the palette and the rows, last row first.
  void finish() override;

 private:
  template <class Sample>
  void put_samples(std::size_t count, Sample sample);
  template <class Index>
  void write_any(std::span<const Index> indexes);
  bool start_row();
  void end_row();

  byte_sink& sink;
  std::uint32_t cols;
  std::uint32_t rows;
  unsigned bits;                              // a pixel: 1, 4, 8 or 24
  std::vector<std::array<unsigned char, 4>> entries;  // B, G, R, 0 of each palette colour
  std::vector<std::uint16_t> scale;           // the 8-bit sample of each value
  std::size_t row_bytes;                      // a packed row with its padding
  held_bytes held;                            // the packed rows, first to last
  unsigned char* row = nullptr;               // the row being filled, null between rows
  std::uint32_t col = 0;
  std::uint32_t rows_done = 0;
  unsigned pending = 0;   // bits of the current byte filled
  unsigned char byte = 0;
  std::size_t at = 0;     // bytes of the row filled
  bool lost = false;
  bool fits;              // the file's size fits its header
};
