// Writing palette indexes as one sample a pixel: a PGM of the palette's
// greys, a PBM of its black and white, a PAM of grey and alpha, or the bare
// indexes packed for a display, most significant bit first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "imagelib/vorlix.h"

class packed_writer {
 public:
  // A PGM (P5) of samples up to `maxval`, each index written as
  // `codes[index]`; with `alpha`, a PAM of GRAYSCALE_ALPHA instead, whose
  // alpha is maxval or 0.
  static packed_writer gray(std::FILE* stream, std::uint32_t cols, std::uint32_t rows,
                            std::uint32_t maxval, std::vector<std::uint32_t> codes, bool alpha);
  // A PBM (P4), bit 1 where `black[index]`; with `alpha`, a PAM of
  // BLACKANDWHITE_ALPHA (maxval 1, 1 for white and for opaque).
  static packed_writer bitmap(std::FILE* stream, std::uint32_t cols, std::uint32_t rows,
                              const std::vector<bool>& black, bool alpha);
  // Only the indexes, `bits` (1, 2, 4 or 8) each, every row padded to a
  // whole byte; no header.
  static packed_writer raw(std::FILE* stream, std::uint32_t cols, std::uint32_t rows,
                           unsigned bits, std::size_t colors);

  // The next pixels of the raster as palette indexes (`palette` is not
  // read: the codes stand for it), with each pixel's opacity when the
  // output has alpha. Rows end every `cols` pixels.
  template <class Index>
  void write_indexes(std::span<const Index> indexes, std::span<const rgb_pixel> palette,
                     std::span<const std::uint8_t> opaque = {});

  // It holds nothing: every byte goes straight to the stream.
  bool held_all() const { return true; }

  // Writes what is still buffered. Write errors are reported.
  void finish();

 private:
  packed_writer(std::FILE* stream, std::uint32_t cols, std::string header, unsigned bits,
                std::vector<std::uint32_t> codes, std::uint32_t opaque_code, bool alpha);
  void flush();

  std::FILE* stream;
  std::uint32_t cols;
  unsigned bits;                     // a sample: 1, 2, 4, 8 or 16
  std::vector<std::uint32_t> codes;  // each index's sample
  std::uint32_t opaque_code;         // the alpha sample of an opaque pixel
  bool alpha;
  std::uint32_t col = 0;
  unsigned pending = 0;   // bits of the current byte already filled
  unsigned char byte = 0;
  std::vector<unsigned char> buffer;
  std::size_t used = 0;  // bytes of the buffer filled
};
