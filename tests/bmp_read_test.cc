// The BMP reader: ImageMagick's BMPs of every kind it writes give its own
// pixels and alpha, in pieces of any size; the layouts it does not write
// (top-down rows, RLE4, deltas, masks after a 40-byte header, a V4 header)
// give the pixels their bytes spell; channels scale as ImageMagick scales.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imagelib/read/bmp_layout.h"
#include "imagelib/read/image_reader.h"
#include "tests/support/tiny_bmp.h"
#include "tests/test_support.h"

namespace {

std::string read_data(const std::string& name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct pixels_read {
  std::uint32_t cols = 0, rows = 0, maxval = 0;
  bool has_alpha = false;
  std::vector<rgb_pixel> colors;
  std::vector<std::uint32_t> alpha;
};

// Every pixel and its alpha, read in pieces of `piece` pixels, from a pipe
// or a regular file.
pixels_read read_in_pieces(const std::string& bytes, std::size_t piece, bool as_file = false) {
  memory_stream in(bytes, as_file);
  image_reader reader(in.stream);
  pixels_read all{reader.cols(), reader.rows(), reader.maxval(), reader.has_alpha(), {}, {}};
  std::vector<rgb_pixel> got(piece);
  std::vector<std::uint32_t> alpha(piece);
  while (!reader.done()) {
    const std::size_t count = reader.next_piece(piece);
    reader.read({got.data(), count}, {alpha.data(), count});
    all.colors.insert(all.colors.end(), got.begin(), got.begin() + static_cast<std::ptrdiff_t>(count));
    all.alpha.insert(all.alpha.end(), alpha.begin(), alpha.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return all;
}

void expect_same(const pixels_read& got, const pixels_read& expected) {
  EXPECT_EQ(got.cols, expected.cols);
  EXPECT_EQ(got.rows, expected.rows);
  EXPECT_EQ(got.maxval, expected.maxval);
  EXPECT_EQ(got.has_alpha, expected.has_alpha);
  EXPECT_EQ(got.colors, expected.colors);
  EXPECT_EQ(got.alpha, expected.alpha);
}

}  // namespace

// The fixtures of tests/make_bmp_fixtures.sh and ImageMagick's decoding of
// each: 1, 4 and 8-bit indexes, RLE8, a core header, 24-bit at 40 and 124
// bytes of header, 16-bit masks with and without alpha, 32-bit with alpha.
TEST(BmpReader, ImageMagicksBmpsGiveItsPixelsInPiecesOfAnySize) {
  for (const char* kind : {"pal1", "pal4", "pal8", "rle8", "core4", "rgb24_v3", "rgb24_v5", "rgb565", "rgb555",
                           "argb4444", "argb1555", "argb32"}) {
    SCOPED_TRACE(kind);
    const std::string name = std::string("bmp_") + kind;
    const bool alpha = name.find("argb") != std::string::npos;
    const pixels_read expected = read_in_pieces(read_data(name + (alpha ? ".im.pam" : ".im.ppm")), 64);
    ASSERT_EQ(expected.colors.size(), 37u * 23u);
    ASSERT_EQ(expected.has_alpha, alpha);
    const std::string bmp = read_data(name + ".bmp");
    for (std::size_t piece : {1u, 5u, 37u, 1000u}) {
      SCOPED_TRACE(piece);
      expect_same(read_in_pieces(bmp, piece), expected);
    }
    expect_same(read_in_pieces(bmp, 16, true), expected);
  }
}

namespace {

const rgb_pixel black{0, 0, 0}, white{255, 255, 255}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};

tiny_bmp_layout sized(std::int32_t width, std::int32_t height, std::uint16_t bits, const std::string& pixels) {
  tiny_bmp_layout layout;
  layout.width = width;
  layout.height = height;
  layout.bits = bits;
  layout.pixels = pixels;
  return layout;
}

tiny_bmp_layout indexed(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression,
                        const std::string& pixels) {
  tiny_bmp_layout layout = sized(width, height, bits, pixels);
  layout.compression = compression;
  layout.palette = {black, white, red, green, blue};
  layout.colors_used = 5;
  return layout;
}

}  // namespace

TEST(BmpReader, EachLayoutGivesThePixelsItsBytesSpell) {
  const struct {
    const char* name;
    tiny_bmp_layout layout;
    std::vector<rgb_pixel> top_first;
    std::vector<std::uint32_t> alpha;  // empty: no alpha
  } table[] = {
      {"24-bit, bottom-up", sized(2, 2, 24, std::string("\0\0\xff\0\xff\0\0\0\xff\0\0\0\0\0\0\0", 16)),
       {blue, black, red, green}, {}},
      {"24-bit, top-down", sized(2, -2, 24, std::string("\0\0\xff\0\xff\0\0\0\xff\0\0\0\0\0\0\0", 16)),
       {red, green, blue, black}, {}},
      // Nine pixels of 1 bit: two bytes and two of padding a row.
      {"1-bit, top-down, 9 wide", [] {
         tiny_bmp_layout b = indexed(9, -1, 1, 0, std::string("\xa5\x80\0\0", 4));
         b.colors_used = 2;
         b.palette.resize(2);
         return b;
       }(), {white, black, white, black, black, white, black, white, white}, {}},
      {"4-bit of a palette of 5", indexed(3, 1, 4, 0, std::string("\x42\x10\0\0", 4)), {blue, red, white}, {}},
      {"8-bit after a gap past the palette", [] {
         tiny_bmp_layout b = indexed(2, 1, 8, 0, std::string("\3\4\0\0", 4));
         b.pixel_offset = 14 + 40 + 20 + 9;
         return b;
       }(), {green, blue}, {}},
      // BI_RGB 16-bit is 5-5-5, its top bit unused; 5 bits reach 255.
      {"16-bit BI_RGB", sized(3, 1, 16, le16(0xfc00) + le16(0x0421) + le16(0x801f) + le16(0)),
       {red, {8, 8, 8}, blue}, {}},
      // The top byte of BI_RGB 32-bit pixels is not alpha.
      {"32-bit BI_RGB", sized(2, 1, 32, le32(0x00ff0000) + le32(0xff00ff00)), {red, green}, {}},
      {"32-bit masks after a 40-byte header", [] {
         tiny_bmp_layout b = sized(2, 1, 32, le32(0x000000ff) + le32(0x00ff0000));
         b.compression = 3;
         b.masks = {0xff, 0xff00, 0xff0000};
         return b;
       }(), {red, blue}, {}},
      {"32-bit masks and alpha after a 40-byte header", [] {
         tiny_bmp_layout b = sized(2, 1, 32, le32(0x800000ff) + le32(0x00ff0000));
         b.compression = 6;
         b.masks = {0xff, 0xff00, 0xff0000, 0xff000000};
         return b;
       }(), {red, blue}, {128, 0}},
      // A V4 header's alpha mask; 4 bits reach 240, as ImageMagick has them.
      {"16-bit 4-4-4-4 in a V4 header", [] {
         tiny_bmp_layout b = sized(2, 1, 16, le16(0xff00) + le16(0x70f0));
         b.info_bytes = 108;
         b.compression = 3;
         b.masks = {0x0f00, 0x00f0, 0x000f, 0xf000};
         return b;
       }(), {{240, 0, 0}, {0, 240, 0}}, {240, 112}},
      {"a core header's 3-byte palette", [] {
         tiny_bmp_layout b = indexed(2, 1, 8, 0, std::string("\2\1\0\0", 4));
         b.info_bytes = 12;
         b.colors_used = 0;
         b.palette.resize(256, black);
         return b;
       }(), {red, white}, {}},
      // RLE8: a run, an end of line, literals (padded to a word), a delta
      // over pixels that keep index 0, the end of the bitmap.
      {"RLE8", indexed(3, 3, 8, 1,
                       std::string("\3\2\0\0\0\3\1\4\3\0\0\0\0\2\1\0\1\3\0\1", 20)),
       {black, green, black, white, blue, green, red, red, red}, {}},
      // RLE4: runs alternate their two indexes; literals take two a byte.
      {"RLE4", indexed(5, 2, 4, 2, std::string("\5\x21\0\0\0\5\x34\x10\0\0\0\1", 12)),
       {green, blue, white, black, black, red, white, red, white, red}, {}},
      // An end of line after the last row ends the data without an end of
      // the bitmap; a row cut short by one keeps index 0.
      {"RLE8 without its end of bitmap", indexed(2, 2, 8, 1, std::string("\1\1\0\0\2\2\0\0", 8)),
       {red, red, white, black}, {}},
      // ImageMagick's runs may cover the row's padding, which is dropped.
      {"RLE8 run into the padding", indexed(2, 1, 8, 1, std::string("\4\1\0\1", 4)), {white, white}, {}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const std::string bmp = tiny_bmp(row.layout);
    for (std::size_t piece : {1u, 2u, 100u}) {
      const pixels_read got = read_in_pieces(bmp, piece);
      EXPECT_EQ(got.maxval, 255u);
      EXPECT_EQ(got.colors, row.top_first);
      EXPECT_EQ(got.has_alpha, !row.alpha.empty());
      if (!row.alpha.empty()) {
        EXPECT_EQ(got.alpha, row.alpha);
      }
    }
  }
}

// Every value of 1 to 8-bit channels against ImageMagick's scaling:
// 5 and 6 bits repeat their top bits, other widths of at most 8 bits are
// shifted up.
TEST(BmpReader, ChannelsScaleAsImageMagickScalesThem) {
  const auto channel = [](unsigned bits, unsigned low) {
    bmp_mask mask;
    mask.mask = ((1u << bits) - 1) << low;
    mask.shift = 32 - bits - low;
    mask.bits = bits;
    return mask;
  };
  for (unsigned bits = 1; bits <= 8; ++bits) {
    SCOPED_TRACE(bits);
    for (unsigned low : {0u, 3u, 32 - bits}) {
      const bmp_mask mask = channel(bits, low);
      for (std::uint32_t v = 0; v < (1u << bits); ++v) {
        unsigned expected = v << (8 - bits);
        if (bits == 5) expected |= v >> 2;
        if (bits == 6) expected |= v >> 4;
        EXPECT_EQ(bmp_channel(v << low, mask), expected) << v;
      }
    }
  }
  // Wider channels keep their top 8 bits, rounded from 16.
  EXPECT_EQ(bmp_channel(0x3ff, channel(10, 0)), 255u);
  EXPECT_EQ(bmp_channel(0x200, channel(10, 0)), 128u);
}
