// Writing a PNG image piece by piece, where the build has zlib (with
// libspng): palette indexes or pixels in, rows compressed in chunks as they
// complete, on worker threads when there are any.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "imagelib/vorlix.h"
#include "imagelib/platform/worker_pool.h"

class png_encoder;

// Frees an encoder, whose type only the PNG writer knows.
struct png_encoder_free {
  void operator()(png_encoder* png) const;
};

// Reports that this build writes no PNG images, when it writes none.
void require_png_output();

// The 8- or 16-bit PNG sample of each value from 0 to maxval:
// round(v × 255 / maxval) up to maxval 255, round(v × 65535 / maxval)
// above. Maxvals 255 and 65535 are kept as they are.
std::vector<std::uint16_t> png_sample_scale(std::uint32_t maxval);

// round(v × top / maxval) for each value from 0 to maxval, top at most 65535.
std::vector<std::uint16_t> png_sample_scale(std::uint32_t maxval, std::uint64_t top);

// The significant bits of samples of `maxval` scaled to `depth` bits: k
// when maxval is 2^k - 1, whose scaled samples keep v in their top k bits;
// 0 when the scale keeps no such bits or keeps them all.
unsigned png_significant_bits(std::uint32_t maxval, unsigned depth);

class png_writer {
 public:
  // An indexed PNG (bit depth 1, 2, 4 or 8, as the colour count allows) of
  // `palette` (at most 256 colours, samples at most maxval, scaled to 8
  // bits). With `clear`, one more entry, fully transparent, follows the
  // palette and is the colour of every pixel written as clear; the palette
  // and that entry must then fit in 256. Without `hold`, the signature and
  // header chunks are written here and the image data as it is compressed;
  // with it, nothing reaches the stream before finish(): the compressed
  // rows are kept in memory. Rows are compressed on `pool` when given.
  png_writer(std::FILE* stream, std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
             std::span<const rgb_pixel> palette, bool clear, bool hold = false,
             worker_pool* pool = nullptr);

  // An RGB PNG (RGBA with `alpha`, whose alpha is then 0 or all ones), 8
  // bits a sample up to maxval 255 and 16 above; `hold` and `pool` as for
  // the indexed image.
  struct truecolor {};
  png_writer(std::FILE* stream, std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
             truecolor, bool alpha, bool hold = false, worker_pool* pool = nullptr);

  ~png_writer();
  png_writer(const png_writer&) = delete;
  png_writer& operator=(const png_writer&) = delete;

  // Encodes the next pixels of the raster, in order; every sample is at
  // most maxval, and `opaque` (when alpha is written) gives 1 or 0 for each.
  // Rows end every `cols` pixels, so a row may come in pieces.
  void write_pixels(std::span<const rgb_pixel> pixels, std::span<const std::uint8_t> opaque = {});

  // The same for pixels given as indexes into `palette`: the indexed PNG's
  // own palette, or any palette for an RGB PNG.
  void write_indexes(std::span<const std::uint8_t> indexes, std::span<const rgb_pixel> palette,
                     std::span<const std::uint8_t> opaque = {});
  void write_indexes(std::span<const std::uint16_t> indexes, std::span<const rgb_pixel> palette,
                     std::span<const std::uint8_t> opaque = {});

  // Waits for the rows given so far to be compressed; false when held rows
  // could not get memory: finish() must not then be called.
  bool held_all();

  // Encodes what is held and ends the image. Write errors are reported.
  void finish();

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
  void write_any(std::span<const Index> indexes, std::span<const rgb_pixel> palette,
                 std::span<const std::uint8_t> opaque);

  std::FILE* stream;
  std::uint32_t cols;
  std::uint32_t rows;
  std::uint32_t maxval;
  bool indexed;
  bool alpha;
  bool hold;
  unsigned depth;                   // bits a sample or an index
  std::size_t pixel_bytes;          // staged bytes a pixel: 1 for an index
  std::vector<std::uint16_t> scale;  // an RGB image's PNG sample of each value
  std::vector<rgb_pixel> palette;    // an indexed image's colours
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
