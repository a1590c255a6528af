// The image reader above the format readers: formats known by their
// signatures, and JPEG and PNG decoded as the formats' libraries decode
// them, whatever the pieces the raster is read in.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imagelib/read/image_reader.h"
#include "imagelib/read/image_signature.h"
#include "tests/support/tiny_jpeg.h"
#include "tests/support/tiny_webp.h"
#include "tests/test_support.h"

namespace {

[[maybe_unused]] std::string read_data(const std::string& name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::span<const unsigned char> span_of(const std::string& bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

// Every pixel of the image, read in pieces of `piece` pixels.
[[maybe_unused]] std::vector<rgb_pixel> read_in_pieces(const std::string& bytes, std::size_t piece) {
  memory_stream in(bytes);
  image_reader reader(in.stream);
  std::vector<rgb_pixel> all;
  std::vector<rgb_pixel> got(piece);
  while (!reader.done()) {
    const std::size_t count = reader.next_piece(piece);
    reader.read({got.data(), count});
    all.insert(all.end(), got.begin(), got.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return all;
}

}  // namespace

TEST(ImageSignature, EachFormatIsKnownByItsFirstBytes) {
  const struct {
    std::string start;
    image_format format;
  } table[] = {
      {"", image_format::empty},
      {"P6 1 1 255\n", image_format::pnm},
      {"P", image_format::pnm},
      {"\x89PNG\r\n\x1a\n", image_format::png},
      {"\x89", image_format::png},
      {"\xff\xd8\xff\xe0", image_format::jpeg},
      {"\xff\xd8", image_format::unknown},
      {"GIF87a", image_format::gif},
      {"GIF89a", image_format::gif},
      {"GIF90a", image_format::unknown},
      {std::string("RIFF\0\0\0\0WEBP", 12), image_format::webp},
      {std::string("RIFF\0\0\0\0WAVE", 12), image_format::unknown},
      {std::string("II*\0", 4), image_format::tiff},
      {std::string("MM\0*", 4), image_format::tiff},
      {std::string("BM\0\0\0\0\0\0\0\0\0\0\0\0", 14), image_format::bmp},
      {"BM", image_format::unknown},
      {std::string("\0\0\0\x18" "ftypheic", 12), image_format::heic},
      {std::string("\0\0\0\x18" "ftyphevc", 12), image_format::heic},
      {std::string("\0\0\0\x18" "ftypmif1", 12), image_format::heic},
      {std::string("\0\0\0\x18" "ftypavif", 12), image_format::avif},
      {std::string("\0\0\0\x18" "ftypavis", 12), image_format::avif},
      {std::string("\0\0\0\x18" "ftypmp42", 12), image_format::unknown},
      {std::string("\0\0\0\x18" "ftyp", 8), image_format::unknown},
      {"\xef\xbb\xbfP6", image_format::unknown},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.start);
    EXPECT_EQ(recognise_image(span_of(row.start)), row.format);
  }
}

#ifdef CUBEDITHER_JPEG

TEST(JpegReader, BlocksOfZeroCoefficientsAreMidGrey) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    tiny_jpeg_layout layout;
    layout.width = 19;
    layout.height = 10;
    layout.progressive = progressive;
    const read_result image = read_bytes(tiny_jpeg(layout));
    EXPECT_EQ(image.cols, 19u);
    EXPECT_EQ(image.rows, 10u);
    EXPECT_EQ(image.maxval, 255u);
    for (std::uint32_t r = 0; r < image.rows; ++r) {
      for (std::uint32_t c = 0; c < image.cols; ++c) {
        ASSERT_EQ(image.pixels[r][c], (rgb_pixel{128, 128, 128}));
      }
    }
  }
}

// ImageMagick's decoding of its own JPEGs (the fixtures), pixel for pixel,
// in pieces of any size.
TEST(JpegReader, FixturesGiveImageMagicksPixelsInPiecesOfAnySize) {
  for (const char* kind : {"baseline", "progressive", "gray", "444", "cmyk"}) {
    SCOPED_TRACE(kind);
    const std::string jpeg = read_data(std::string("photo_") + kind + ".jpg");
    const std::vector<rgb_pixel> expected =
        read_in_pieces(read_data(std::string("photo_") + kind + ".im.ppm"), 64);
    ASSERT_EQ(expected.size(), 37u * 23u);
    for (std::size_t piece : {1u, 5u, 37u, 1000u}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(read_in_pieces(jpeg, piece), expected);
    }
  }
}

// Arithmetic coding (libjpeg's encoder's fixtures), sequential and
// progressive, decodes as ImageMagick decodes it.
TEST(JpegReader, ArithmeticFixturesGiveImageMagicksPixels) {
  for (const char* kind : {"arithmetic", "arithmetic_progressive"}) {
    SCOPED_TRACE(kind);
    const std::string jpeg = read_data(std::string("photo_") + kind + ".jpg");
    const std::vector<rgb_pixel> expected =
        read_in_pieces(read_data(std::string("photo_") + kind + ".im.ppm"), 64);
    ASSERT_EQ(expected.size(), 64u * 48u);
    for (std::size_t piece : {1u, 64u, 1000u}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(read_in_pieces(jpeg, piece), expected);
    }
  }
}

namespace {

// The file up to the `scan`th start of scan (from 0), closed with an end
// marker there.
std::string closed_before_scan(const std::string& jpeg, int scan) {
  std::size_t at = 0;
  for (int seen = 0; seen <= scan; ++seen) {
    at = jpeg.find("\xff\xda", at + 1);
    if (at == std::string::npos) return "";
  }
  return jpeg.substr(0, at) + "\xff\xd9";
}

// The file with the data of its first scan cut to `kept` of its bytes and
// closed with an end marker.
std::string first_scan_cut(const std::string& jpeg, double kept) {
  const std::size_t header = jpeg.find("\xff\xda");
  const std::size_t data = header + 2 + (static_cast<unsigned char>(jpeg[header + 2]) << 8 |
                                         static_cast<unsigned char>(jpeg[header + 3]));
  std::size_t end = data;
  while (!(jpeg[end] == '\xff' && jpeg[end + 1] != '\0')) ++end;
  return jpeg.substr(0, data + static_cast<std::size_t>(kept * static_cast<double>(end - data))) +
         "\xff\xd9";
}

// The file with restart intervals of `mcus` MCUs.
std::string with_restarts(const std::string& jpeg, unsigned mcus) {
  const std::size_t scan = jpeg.find("\xff\xda");
  return jpeg.substr(0, scan) + "\xff\xdd" + std::string{'\0', '\4'} +
         static_cast<char>(mcus >> 8) + static_cast<char>(mcus & 0xff) + jpeg.substr(scan);
}

}  // namespace

// What libjpeg's arithmetic decoder makes from zeros past the end of a
// scan's data is reported as a Huffman-coded scan cut short is; what a sound
// scan leaves out (its last zero bytes, a flat stretch) is not.
TEST(JpegReader, ArithmeticScansMadeOfNoDataAreReported) {
  const std::string cut = "JPEG: Corrupt JPEG data: premature end of data segment";
  const std::string sequential = read_data("photo_arithmetic.jpg");
  const std::string progressive = read_data("photo_arithmetic_progressive.jpg");
  tiny_jpeg_layout flat;
  flat.arithmetic = true;
  tiny_jpeg_layout flat_progressive = flat;
  flat_progressive.progressive = true;
  tiny_jpeg_layout claim = flat_progressive;
  claim.width = claim.height = 8000;
  tiny_jpeg_layout wide_claim = flat;
  wide_claim.width = wide_claim.height = 65500;
  // Pixels that a 32-bit build cannot hold are refused at the header there.
  const bool held = sizeof(std::size_t) == 8;
  const std::string too_large = "image of 65500 by 65500 pixels is too large to hold in memory";
  struct row {
    const char* name;
    std::string bytes;
    std::string report;  // "" for a sound file
  };
  const row table[] = {
      {"one flat block", tiny_jpeg(flat), ""},
      {"one flat block, progressive", tiny_jpeg(flat_progressive), ""},
      // 2 of its 3 rows of MCUs from no data, then 1 of 3.
      {"sequential scan cut to a quarter", first_scan_cut(sequential, 0.25), cut},
      {"sequential scan cut to a half", first_scan_cut(sequential, 0.5), cut},
      {"DC scan cut to a quarter", first_scan_cut(progressive, 0.25), cut},
      {"progressive image closed after its first scan", closed_before_scan(progressive, 1), cut},
      {"progressive image closed before its last scan", closed_before_scan(progressive, 9), cut},
      // Its coefficients would take 128 MB; none are touched.
      {"progressive claim of 8000 by 8000", tiny_jpeg(claim), cut},
      // 8188 MCUs in a row: the first interval is seen after one row.
      {"claim of 65500 by 65500 in intervals of 65535 MCUs",
       with_restarts(tiny_jpeg(wide_claim), 65535), held ? cut : too_large},
      // The restart marker that the first interval's end wants is missing.
      {"claim of 65500 by 65500 in intervals of a row",
       with_restarts(tiny_jpeg(wide_claim), 8188),
       held ? "JPEG: Corrupt JPEG data: found marker 0xd9 instead of RST0" : too_large},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.name);
    ASSERT_FALSE(r.bytes.empty());
    std::string report = report_of([&] { read_in_pieces(r.bytes, 1000); });
    if (!r.report.empty()) report = report.substr(report.find(": ") + 2);
    EXPECT_EQ(report, r.report);
  }
  const std::vector<rgb_pixel> flat_block(64, rgb_pixel{128, 128, 128});
  EXPECT_EQ(read_in_pieces(tiny_jpeg(flat), 7), flat_block);
  EXPECT_EQ(read_in_pieces(tiny_jpeg(flat_progressive), 7), flat_block);
}

#endif

#ifdef CUBEDITHER_PNG

// An interlaced image of one row ends with the row of its last pass.
TEST(PngReader, InterlacedImageOfOneRow) {
  const std::string png(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00"
      "\x00\x00\x01\x08\x02\x00\x00\x01\x0c\x47\xd8\x4b\x00\x00\x00\x10\x49\x44\x41\x54\x78"
      "\xda\x63\xe0\x12\x91\x63\xd0\x30\xb2\x01\x00\x02\x74\x00\xd3\x96\x4d\xcc\x95\x00\x00"
      "\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
      73);
  EXPECT_EQ(read_in_pieces(png, 2), (std::vector<rgb_pixel>{{10, 20, 30}, {40, 50, 60}}));
}

TEST(PngReader, InterlacedFixtureGivesTheNonInterlacedPixelsInPiecesOfAnySize) {
  const std::vector<rgb_pixel> expected = read_in_pieces(read_data("defaults_3x2.png"), 64);
  for (std::size_t piece : {1u, 2u, 3u}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(read_in_pieces(read_data("defaults_3x2_interlaced.png"), piece), expected);
  }
}

#endif

// A piece longer than the reader's segment, of an image whose alpha is
// composited away: the whole row at once.
TEST(ImageReader, APieceLongerThanASegmentIsComposited) {
  const std::uint32_t cols = 20000;
  std::string pam = "P7\nWIDTH 20000\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n";
  for (std::uint32_t c = 0; c < cols; ++c) pam += std::string("\0\0", 2);  // clear black
  memory_stream in(pam);
  image_reader reader(in.stream);
  std::vector<rgb_pixel> row(cols);
  reader.read(row);
  EXPECT_TRUE(reader.done());
  for (const rgb_pixel& p : row) ASSERT_EQ(p, (rgb_pixel{255, 255, 255}));
}

#ifdef CUBEDITHER_WEBP

// ImageMagick's decoding of its own WebPs (the fixtures; alpha over white,
// an animation's first frame), pixel for pixel, in pieces of any size.
TEST(WebpReader, FixturesGiveImageMagicksPixelsInPiecesOfAnySize) {
  for (const char* kind : {"lossy", "lossless", "alpha", "alpha_lossless", "animated"}) {
    SCOPED_TRACE(kind);
    const std::string webp = read_data(std::string("photo_webp_") + kind + ".webp");
    const std::vector<rgb_pixel> expected =
        read_in_pieces(read_data(std::string("photo_webp_") + kind + ".im.ppm"), 64);
    ASSERT_EQ(expected.size(), 37u * 23u);
    for (std::size_t piece : {1u, 5u, 37u, 1000u}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(read_in_pieces(webp, piece), expected);
    }
  }
}

// An animation's first frame lies at its place on the canvas, which is
// clear black around it, and the image has alpha only where its header
// says so; a clear pixel is white once composited.
TEST(WebpReader, AnAnimationsFirstFrameLiesAtItsPlaceOnAClearCanvas) {
  const std::vector<rgb_pixel> frame = read_in_pieces(tiny_lossless_webp(), 4);
  ASSERT_EQ(frame.size(), 12u);
  memory_stream in(webp_animation(9, 7, 4, 2));
  image_reader reader(in.stream);
  ASSERT_EQ(reader.cols(), 9u);
  ASSERT_EQ(reader.rows(), 7u);
  EXPECT_FALSE(reader.has_alpha());
  for (std::uint32_t r = 0; r < 7; ++r) {
    std::vector<rgb_pixel> row(9);
    std::vector<std::uint32_t> alpha(9);
    // The row in two pieces, the second starting inside the frame.
    reader.read({row.data(), 5}, {alpha.data(), 5});
    reader.read({row.data() + 5, 4}, {alpha.data() + 5, 4});
    for (std::uint32_t c = 0; c < 9; ++c) {
      const bool in_frame = r >= 2 && r < 5 && c >= 4 && c < 8;
      EXPECT_EQ(row[c], in_frame ? frame[(r - 2) * 4 + (c - 4)] : (rgb_pixel{0, 0, 0})) << r << "," << c;
      EXPECT_EQ(alpha[c], 255u);
    }
  }
}

#endif  // CUBEDITHER_WEBP
