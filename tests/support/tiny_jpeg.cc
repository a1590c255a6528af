/*
 * Writes a one-component greyscale JPEG from a tiny_jpeg_layout: SOI, optional COM segments, a
 * quantization table, then a frame and its scans. Arithmetic coding writes its frame, conditioning
 * and scan headers with no entropy data; Huffman coding writes one shared one-code table and
 * zero-bit scans. The result is cut to cut_at.
 */
#include "tests/support/tiny_jpeg.h"

#include <algorithm>

namespace {

std::string segment(unsigned marker, const std::string& payload) {
  const std::size_t length = payload.size() + 2;
  // The segment length counts its own two bytes and the payload, but not the marker.
  std::string s{'\xff', static_cast<char>(marker), static_cast<char>(length >> 8),
                static_cast<char>(length & 0xff)};
  return s + payload;
}

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

}  // namespace

std::string tiny_jpeg(const tiny_jpeg_layout& layout) {
  std::string out = bytes({0xff, 0xd8});
  for (unsigned i = 0; i < layout.comments; ++i) out += segment(0xfe, "x");
  // Quantization table 0, with 8-bit entries that are all 1.
  out += segment(0xdb, bytes({0}) + std::string(64, '\1'));
  const unsigned w = layout.width, h = layout.height;
  if (layout.arithmetic) {
    // SOF10 if progressive, else SOF9: precision, height, width, one component with id 1, 1×1
    // sampling and quantization table 0.
    out += segment(layout.progressive ? 0xca : 0xc9,
                   bytes({layout.precision, static_cast<int>(h >> 8), static_cast<int>(h & 0xff),
                          static_cast<int>(w >> 8), static_cast<int>(w & 0xff), 1, 1, 0x11, 0}));
    // The conditioning libjpeg's encoder writes.
    out += segment(0xcc, bytes({0x00, 0x10, 0x10, 0x05}));
    if (!layout.progressive) {
      out += segment(0xda, bytes({1, 1, 0x00, 0, 63, 0}));
    } else {
      out += segment(0xda, bytes({1, 1, 0x00, 0, 0, 0}));
      out += segment(0xda, bytes({1, 1, 0x00, 1, 63, 0})) + bytes({0xc0});
    }
    out += bytes({0xff, 0xd9});
    // With the default SIZE_MAX, substr keeps the whole file.
    return out.substr(0, layout.cut_at);
  }
  out += segment(layout.progressive ? 0xc2 : 0xc0,
                 bytes({layout.precision, static_cast<int>(h >> 8), static_cast<int>(h & 0xff),
                        static_cast<int>(w >> 8), static_cast<int>(w & 0xff), 1, 1, 0x11, 0}));
  // One code, "0", for symbol 0: a DC difference of 0 and an end of block.
  std::string table = bytes({1}) + std::string(15, '\0') + bytes({0});
  // Counts of 255 at every length claim far more codes than 16 bits can hold.
  if (layout.bad_huffman_table) table = std::string(16, '\xff') + std::string(200, '\0');
  // The same table is written as DC table 0 (class 0x00) and as AC table 0 (class 0x10).
  out += segment(0xc4, bytes({0x00}) + table + bytes({0x10}) + table);
  const std::size_t blocks = std::size_t{(w + 7) / 8} * ((h + 7) / 8);
  const auto scan = [&](int ss, int se, int ah, int al, std::size_t bits_a_block) {
    // Once the file has reached cut_at, later scans are left out entirely.
    if (out.size() >= layout.cut_at) return;
    out += segment(0xda, bytes({1, 1, 0x00, ss, se, ah << 4 | al}));
    if (!layout.entropy_data) return;
    // Zero bits, padded with ones to a whole byte.
    const std::size_t bits = blocks * bits_a_block;
    out += std::string(std::min(bits / 8, layout.cut_at), '\0');
    // A sequential block is 2 bits, so one block gives 0xff >> 2 = 0x3f: two zero bits, then
    // padding ones.
    if (bits % 8 != 0) out += static_cast<char>(0xff >> (bits % 8));
  };
  if (!layout.progressive) {
    scan(0, 63, 0, 0, 2);
    if (!layout.entropy_data) return out;
  } else {
    scan(0, 0, 0, 0, 1);
    if (!layout.entropy_data) return out;
    for (int k = 1; k < 64; ++k) {
      // One end of band for all the blocks of a one-block image.
      scan(k, k, 0, layout.refinements, 1);
      // Each refinement scan lowers the point transform by one, from refinements down to 0.
      for (int a = layout.refinements; a > 0; --a) scan(k, k, a, a - 1, 1);
    }
  }
  out += bytes({0xff, 0xd9});
  return out.substr(0, layout.cut_at);
}
