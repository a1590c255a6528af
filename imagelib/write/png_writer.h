// Writing a PNG image piece by piece, where the build has libdeflate and
// zlib (with libspng): palette indexes or pixels in, rows compressed in chunks as they
// complete, on worker threads when there are any.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "imagelib/vorlix.h"
#include "imagelib/platform/worker_pool.h"
#include "imagelib/write/byte_sink.h"
#include "imagelib/write/image_writer.h"

class png_encoder;

// Frees an encoder, whose type only the PNG writer knows.
struct png_encoder_free {
  void operator()(png_encoder* png) const;
};

// Reports that this build writes no PNG images, when it writes none.
void require_png_output();

class png_writer final : public image_writer {
 public:
  // An indexed PNG (bit depth 1, 2, 4 or 8, as the colour count allows) of
  // `palette` (at most 256 colours, samples at most maxval, scaled to 8
  // bits). With `clear`, one more entry, fully transparent, follows the
  // palette and is the colour of every pixel written as clear; the palette
  // and that entry must then fit in 256. The signature and header chunks go
  // to `sink` here and the image data as it is compressed; when the sink
  // holds its bytes, the compressed rows are held too, compressed, until
  // finish(). Rows are compressed on `pool` when given. Without `clear`, a
  // palette of exactly the evenly spaced greys of 1, 2, 4 or 8 bits, in
  // order, is written as a grey image (colour type 0) of that depth
  // instead, each index its grey's level.
  png_writer(byte_sink& sink, std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
             std::span<const rgb_pixel> palette, bool clear, worker_pool* pool = nullptr);

  // An RGB PNG (RGBA with `alpha`, whose alpha is then 0 or all ones), 8
  // bits a sample up to maxval 255 and 16 above, whose indexes, when it is
  // given indexes, are into `palette`; the sink and `pool` as for the
  // indexed image.
  struct truecolor {};
  png_writer(byte_sink& sink, std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
             truecolor, bool alpha, std::span<const rgb_pixel> palette = {},
             worker_pool* pool = nullptr);

  ~png_writer();
  png_writer(const png_writer&) = delete;
  png_writer& operator=(const png_writer&) = delete;

  using image_writer::write_indexes;
  using image_writer::write_pixels;
  void write_pixels(std::span<const rgb_pixel> pixels, std::span<const std::uint8_t> opaque) override;
  void write_indexes(std::span<const std::uint8_t> indexes,
                     std::span<const std::uint8_t> opaque) override;
  void write_indexes(std::span<const std::uint16_t> indexes,
                     std::span<const std::uint8_t> opaque) override;

  // Waits for the rows given so far to be compressed; false when held rows
  // could not get memory.
  bool held_all() override;

  // Writes what is held and ends the image. Write errors are reported.
  void finish() override;

 private:
  void start();
  void write_chunk(const char* type, std::span<const unsigned char> data);
  void emit(std::span<const unsigned char> bytes);
  void stage(std::span<const unsigned char> bytes);
  void pack(std::span<const unsigned char> indexes);
  template <class Index, class Color>
  void stage_pixels(std::size_t count, Index index, Color color,
                    std::span<const std::uint8_t> opaque);
  template <class Index>
  void write_any(std::span<const Index> indexes, std::span<const std::uint8_t> opaque);

  byte_sink& sink;
  std::uint32_t cols;
  std::uint32_t rows;
  std::uint32_t maxval;
  bool indexed;
  bool gray = false;                // indexes written as the levels of a grey image
  bool alpha;
  unsigned depth;                   // bits a sample or an index
  std::size_t pixel_bytes;          // staged bytes a pixel: 1 for an index
  std::vector<std::uint16_t> scale;  // an RGB image's PNG sample of each value
  std::vector<rgb_pixel> palette;    // the colours of the indexes given
  std::uint8_t clear_index = 0;
  std::uint64_t row_bytes;          // staged bytes a row: cols × pixel_bytes
  std::uint64_t staged = 0;         // bytes of the current row staged so far
  std::vector<unsigned char> packed;  // indexes packed below 8 bits, a piece at a time
  unsigned char pack_byte = 0;        // the packed byte being filled
  unsigned pack_bits = 0;             // bits of it filled
  bool lost = false;                  // held rows could not get memory
  std::vector<unsigned char> piece;   // staged bytes of the current piece
  std::uint32_t rows_encoded = 0;
  std::vector<unsigned char> small;  // short pieces of image data, joined to the next
  std::unique_ptr<png_encoder, png_encoder_free> png;
};
