// Writing palette indexes as one sample a pixel: a PGM of the palette's
// greys, a PBM of its black and white, a PAM of grey and alpha, or the bare
// indexes packed for a display, most significant bit first or last, as
// one plane or a 1-bit plane for each colour after the first.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imagelib/write/byte_sink.h"
#include "imagelib/write/image_writer.h"
#include "imagelib/vorlix.h"

class one_sample_writer final : public image_writer {
 public:
  // A PGM (P5) of samples up to `maxval`, each index written as
  // `codes[index]`; with `alpha`, a PAM of GRAYSCALE_ALPHA instead, whose
  // alpha is maxval or 0.
  static one_sample_writer gray(byte_sink& sink, std::uint32_t cols, std::uint32_t rows,
                                std::uint32_t maxval, std::vector<std::uint32_t> codes, bool alpha);
  // A PBM (P4), bit 1 where `black[index]`; with `alpha`, a PAM of
  // BLACKANDWHITE_ALPHA (maxval 1, 1 for white and for opaque).
  static one_sample_writer bitmap(byte_sink& sink, std::uint32_t cols, std::uint32_t rows,
                                  const std::vector<bool>& black, bool alpha);
  // Only the indexes, `bits` (1, 2, 4 or 8) each, every row padded to a
  // whole byte; no header.
  static one_sample_writer raw(byte_sink& sink, std::uint32_t cols, std::uint32_t rows,
                               unsigned bits, std::size_t colors);

  // How raw() packs: the first pixel of a byte in its lowest bits, every
  // bit written flipped, or as planes: the raster is then given once for
  // each colour after the first, in order, and plane k has 0 where the
  // index is k, 1 elsewhere (at 1 bit).
  struct raw_packing {
    bool lsb_first = false;
    bool invert = false;
    bool planes = false;
  };
  static one_sample_writer raw(byte_sink& sink, std::uint32_t cols, std::uint32_t rows,
                               unsigned bits, std::size_t colors, raw_packing packing);

  // The next pixels of the raster as palette indexes, whose codes stand
  // for the palette, with each pixel's opacity when the output has alpha.
  // Rows end every `cols` pixels.
  using image_writer::write_indexes;
  using image_writer::write_pixels;
  void write_indexes(std::span<const std::uint8_t> indexes,
                     std::span<const std::uint8_t> opaque) override;
  void write_indexes(std::span<const std::uint16_t> indexes,
                     std::span<const std::uint8_t> opaque) override;

  // Never given colours: it is made only for indexes of its palette.
  void write_pixels(std::span<const rgb_pixel> pixels, std::span<const std::uint8_t> opaque) override;

  bool held_all() override { return sink->kept_all(); }
  void finish() override;

 private:
  one_sample_writer(byte_sink& sink, std::uint32_t cols, std::string header, unsigned bits,
                    std::vector<std::uint32_t> codes, std::uint32_t opaque_code, bool alpha);
  template <class Index>
  void write_any(std::span<const Index> indexes, std::span<const std::uint8_t> opaque);
  template <unsigned width, bool lsb_first, class Index>
  unsigned char* pack(const Index* index, std::size_t count, unsigned char* out);
  template <bool lsb_first>
  unsigned char* pack_plane(const std::uint8_t* index, std::size_t count, unsigned char* out);
  template <bool lsb_first, class Index>
  unsigned char* pack_any(const Index* index, std::size_t count, unsigned char* out);
  void end_row();
  void flush();

  byte_sink* sink;
  std::uint32_t cols;
  unsigned bits;                     // a sample: 1, 2, 4, 8 or 16
  std::vector<std::uint32_t> codes;  // each index's sample
  std::uint32_t opaque_code;         // the alpha sample of an opaque pixel
  bool alpha;
  std::uint32_t col = 0;
  bool lsb_first = false;
  unsigned char flip = 0;       // XORed into every byte written
  std::uint32_t plane_rows = 0; // rows of a plane; 0 when there is one
  std::uint32_t row = 0;        // of the current plane
  std::size_t plane_codes = 0;  // where the current plane's codes start
  std::size_t plane_colors = 0; // the codes of a plane
  unsigned pending = 0;   // bits of the current byte already filled
  unsigned char byte = 0;
  std::vector<unsigned char> buffer;
  std::size_t used = 0;  // bytes of the buffer filled
};
