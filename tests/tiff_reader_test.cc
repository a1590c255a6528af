// TIFF input: ImageMagick's TIFFs of every kind the reader reads (the
// fixtures, made by tests/data/make_tiffs.sh) give the pixels and alpha
// that ImageMagick reads from them, in pieces of any size, from memory and
// from a file; a build without
// libtiff gives its one report.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imagelib/read/image_reader.h"
#include "tests/test_support.h"

namespace {

std::string read_data(const std::string& name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// An image's samples, each with its alpha, scaled to 65535 (exactly, for
// the maxvals of 1, 3, 15, 255 and 65535 that the fixtures have).
struct read_image {
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  bool alpha = false;
  std::vector<std::uint32_t> samples;  // red, green, blue, alpha
};

read_image read_in_pieces(const std::string& bytes, std::size_t piece, bool as_file = false) {
  memory_stream in(bytes, as_file);
  image_reader reader(in.stream);
  read_image image{reader.cols(), reader.rows(), reader.has_alpha(), {}};
  const std::uint32_t maxval = reader.maxval();
  const auto scaled = [&](std::uint32_t v) { return v * (65535 / maxval); };
  std::vector<rgb_pixel> got(piece);
  std::vector<std::uint32_t> alpha(piece);
  while (!reader.done()) {
    const std::size_t count = reader.next_piece(piece);
    reader.read({got.data(), count}, {alpha.data(), count});
    for (std::size_t i = 0; i < count; ++i) {
      for (std::uint32_t v : {got[i].red, got[i].green, got[i].blue, alpha[i]}) image.samples.push_back(scaled(v));
    }
  }
  return image;
}

const char* const kinds[] = {"rgb8",
                             "rgb8_lzw",
                             "rgb8_packbits_planar",
                             "rgb8_zip_tiles",
                             "rgb8_jpeg",
                             "ycbcr_jpeg",
                             "rgb16_zip",
                             "rgb16_big_endian_planar_tiles",
                             "grey8",
                             "grey16_lzw",
                             "grey4",
                             "bilevel",
                             "bilevel_min_is_white_g4",
                             "bilevel_min_is_white_tiles",
                             "palette8",
                             "palette4_lzw",
                             "rgba8",
                             "rgba16_associated_planar",
                             "greya8_zip",
                             "two_pages"};

}  // namespace

TEST(TiffReader, FixturesGiveImageMagicksPixelsAndAlphaInPiecesOfAnySize) {
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    const std::string tiff = read_data(std::string("tiff_") + kind + ".tif");
    ASSERT_FALSE(tiff.empty());
#ifdef CUBEDITHER_TIFF
    const read_image expected = read_in_pieces(read_data(std::string("tiff_") + kind + ".im.pam"), 64);
    ASSERT_EQ(expected.samples.size(), 37u * 23u * 4u);
    for (std::size_t piece : {1u, 5u, 37u, 1000u}) {
      SCOPED_TRACE(piece);
      const read_image got = read_in_pieces(tiff, piece, piece == 37);
      EXPECT_EQ(got.cols, 37u);
      EXPECT_EQ(got.rows, 23u);
      EXPECT_EQ(got.alpha, expected.alpha);
      EXPECT_TRUE(got.samples == expected.samples);
    }
#else
    EXPECT_EQ(report_of([&] { read_in_pieces(tiff, 64); }),
              "cubedither: TIFF: this build reads no TIFF images (build with libtiff-dev installed and "
              "-DCUBEDITHER_TIFF=ON)");
#endif
  }
}
