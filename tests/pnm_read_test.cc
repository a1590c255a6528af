/*
 * Checks the PNM and PAM reader. read_bytes is run over each variant, from P1 to P7 with its PAM
 * tuple types, and must give the expected size, maxval and pixels. Malformed inputs must give the
 * same report with the input's size known in advance or not. image_reader, read in pieces of any
 * size, must match a whole read. Oversized or hugely claimed images must fail with their reports,
 * while rows are held in blocks that grow only with the data that arrives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagelib/read/image_reader.h"
#include "tests/support/malformed_inputs.h"
#include "tests/support/oversized_claim.h"
#include "tests/support/test_image.h"
#include "tests/test_support.h"

namespace {

// Flattens the rows in order so a whole image compares as one vector.
std::vector<rgb_pixel> all_pixels(const read_result& image) {
  std::vector<rgb_pixel> pixels;
  for (std::uint32_t r = 0; r < image.rows; ++r) {
    for (std::uint32_t c = 0; c < image.cols; ++c) pixels.push_back(image.pixels[r][c]);
  }
  return pixels;
}

// Holds three two-byte samples, most significant byte first, as the 16-bit raw PPM row expects;
// the table reads them as 258, 65534 and 3.
const std::string bytes16 = std::string("\x01\x02\xff\xfe\x00\x03", 6);

}  // namespace

TEST(ReadPnm, EveryVariantGivesItsPixels) {
  // A bitmap's 1 bit is black, read as sample 0 of maxval 1, and 0 is white, sample 1; plain "101"
  // gives black, white, black.
  const rgb_pixel black{0, 0, 0};
  const rgb_pixel white{1, 1, 1};
  struct row {
    const char* name;
    std::string bytes;
    std::uint32_t cols, rows, maxval;
    std::vector<rgb_pixel> pixels;
  };
  // The raw rasters start right after the single white space ending the header, so a newline there
  // is a sample of 10. Reading stops after one image, leaving a second unread. Alpha is blended
  // over white as sample × alpha ÷ maxval + maxval − alpha: red at alpha 128 keeps red 255 and
  // gets 255 − 128 = 127 for green and blue. Grey 0 at alpha 5 of 10 gives 10 − 5 = 5.
  const std::vector<row> table = {
      {"raw ppm", std::string("P6\n2 1\n255\n\x01\x02\x03\xfd\xfe\xff", 17), 2, 1, 255,
       {{1, 2, 3}, {253, 254, 255}}},
      {"raw ppm, 16 bits", "P6 1 1 65535\n" + bytes16, 1, 1, 65535,
       {{258, 65534, 3}}},
      {"plain ppm", "P3\n2 2\n7\n0 1 2 3\n4 5\n6 7 0 0 0 7\n", 2, 2, 7,
       {{0, 1, 2}, {3, 4, 5}, {6, 7, 0}, {0, 0, 7}}},
      {"raw pgm", std::string("P5\n3 1\n200\n\x00\x64\xc8", 14), 3, 1, 200,
       {{0, 0, 0}, {100, 100, 100}, {200, 200, 200}}},
      {"raw pgm, 16 bits", std::string("P5 2 1 1000\n\x03\xe8\x00\x01", 16), 2, 1, 1000,
       {{1000, 1000, 1000}, {1, 1, 1}}},
      {"plain pgm", "P2 2 1 15 15 3", 2, 1, 15, {{15, 15, 15}, {3, 3, 3}}},
      // Rows of 10 pixels take two bytes; the padding bits are ignored.
      {"raw pbm", std::string("P4\n10 2\n\xa5\xff\x5a\x80", 12), 10, 2, 1,
       {black, white, black, white, white, black, white, black, black, black,
        white, black, white, black, black, white, black, white, black, white}},
      {"plain pbm without spaces", "P1\n3 2\n101\n0 1\n1", 3, 2, 1,
       {black, white, black, white, black, black}},
      {"comments everywhere", "P2#a\n#b\n 2#c\n1 #d\n9 # e\n 4 #f\n 5\n", 2, 1, 9,
       {{4, 4, 4}, {5, 5, 5}}},
      {"a comment ending in a carriage return", "P2 1 1 #x\r9 9", 1, 1, 9, {{9, 9, 9}}},
      {"leading zeros", "P2 0001 01 00009 0007", 1, 1, 9, {{7, 7, 7}}},
      {"the rest of the stream unread",
       std::string("P5 1 1 255\n\x07P5 1 1 255\n\x08", 24), 1, 1, 255, {{7, 7, 7}}},
      {"raw raster starting with white space", std::string("P5 1 1 255\n\n", 12),
       1, 1, 255, {{10, 10, 10}}},
      {"PAM RGB", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n\1\2\3\4\5\6",
       2, 1, 255, {{1, 2, 3}, {4, 5, 6}}},
      {"PAM in another order, with comments and no tuple type",
       "P7\n# made by hand\nMAXVAL 9\nDEPTH 1\n\nHEIGHT 1 # one row\nWIDTH 2\nENDHDR\n\7\11",
       2, 1, 9, {{7, 7, 7}, {9, 9, 9}}},
      {"PAM grey, 16 bits", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 65535\nTUPLTYPE GRAYSCALE\nENDHDR\n" +
                                std::string("\x12\x34", 2),
       1, 1, 65535, {{4660, 4660, 4660}}},
      {"PAM black and white", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n" +
                                  std::string("\0\1", 2),
       2, 1, 1, {black, white}},
      // As ImageMagick writes black and white: grey of a larger maxval.
      {"PAM black and white of maxval 255",
       "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE BLACKANDWHITE\nENDHDR\n" +
           std::string("\0\xff", 2),
       2, 1, 255, {{0, 0, 0}, {255, 255, 255}}},
      {"PAM black and white with alpha, maxval 65535",
       "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 65535\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n" +
           std::string("\0\0\xff\xff\0\0\0\0", 8),
       2, 1, 65535, {{0, 0, 0}, {65535, 65535, 65535}}},
      // Alpha over white: transparent is white, half over red is pink.
      {"PAM RGB_ALPHA", "P7\nWIDTH 3\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" +
                            std::string("\0\0\0\0\xff\0\0\x80\1\2\3\xff", 12),
       3, 1, 255, {{255, 255, 255}, {255, 127, 127}, {1, 2, 3}}},
      {"PAM GRAYSCALE_ALPHA", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 10\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n" +
                                  std::string("\0\5", 2),
       1, 1, 10, {{5, 5, 5}}},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.name);
    const read_result image = read_bytes(r.bytes);
    EXPECT_EQ(image.cols, r.cols);
    EXPECT_EQ(image.rows, r.rows);
    EXPECT_EQ(image.maxval, r.maxval);
    EXPECT_EQ(all_pixels(image), r.pixels);
  }
}

TEST(ReadPnm, MalformedInputIsReportedFromMemoryAndFromAFile) {
  for (const malformed_input& m : malformed_inputs()) {
    SCOPED_TRACE(m.name);
    const std::string expected = "cubedither: " + m.report;
    // The second argument of read_bytes is the size-known case, as the oversized-claim test notes;
    // both cases must give the same report, prefixed "cubedither: ".
    EXPECT_EQ(report_of([&] { read_bytes(m.bytes); }), expected);
    EXPECT_EQ(report_of([&] { read_bytes(m.bytes, true); }), expected);
  }
}

TEST(PnmReader, AlphaIsGivenWhenAskedFor) {
  memory_stream in("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" +
                   std::string("\0\0\0\0\xff\0\0\x80", 8));
  image_reader reader(in.stream);
  // Unlike read_bytes, read with an alpha vector returns samples unblended: the transparent pixel
  // stays black and the half-covered one pure red, with alpha 0 and 128 beside them.
  EXPECT_TRUE(reader.has_alpha());
  std::vector<rgb_pixel> pixels(2);
  std::vector<std::uint32_t> alpha(2);
  reader.read(pixels, alpha);
  EXPECT_EQ(pixels, (std::vector<rgb_pixel>{{0, 0, 0}, {255, 0, 0}}));
  EXPECT_EQ(alpha, (std::vector<std::uint32_t>{0, 128}));
  // An image without alpha is opaque.
  memory_stream grey("P5 2 1 200\n\1\2");
  image_reader opaque(grey.stream);
  EXPECT_FALSE(opaque.has_alpha());
  opaque.read(pixels, alpha);
  // An image without alpha reports every pixel's alpha as its maxval, here 200.
  EXPECT_EQ(alpha, (std::vector<std::uint32_t>{200, 200}));
}

// The row reader gives the same pixels whatever the pieces it is asked
// for: a bitmap's bits may be split inside a byte.
TEST(PnmReader, PiecesOfAnySizeGiveTheSamePixels) {
  const test_image image = make_test_image(21, 5, 65535);
  // A 13-pixel-wide bitmap takes two bytes a row, so reads of 1, 3 or 5 pixels end mid-byte.
  const std::string bitmap = std::string("P4 13 3\n\xa5\x5f\x3c\xff\x01\x80", 14);
  for (const std::string& bytes : {image.file(), image.file(true), bitmap}) {
    const read_result whole = read_bytes(bytes);
    for (std::size_t piece : {1u, 2u, 3u, 5u, 8u, 13u, 100u}) {
      SCOPED_TRACE(piece);
      memory_stream in(bytes);
      image_reader reader(in.stream);
      ASSERT_EQ(reader.cols(), whole.cols);
      ASSERT_EQ(reader.maxval(), whole.maxval);
      std::vector<rgb_pixel> got(piece);
      while (!reader.done()) {
        const std::uint32_t row = reader.row(), col = reader.col();
        // Each read is clipped to the rest of the row, so no read crosses a row; piece 100 is
        // always clipped to the 21 or 13 columns.
        const std::size_t count = std::min<std::size_t>(piece, reader.cols() - col);
        reader.read({got.data(), count});
        for (std::size_t i = 0; i < count; ++i) {
          ASSERT_EQ(got[i], whole.pixels[row][col + i]) << row << " " << col + i;
        }
      }
      // Once done, row() has moved one past the last row, equal to the row count.
      EXPECT_EQ(reader.row(), whole.rows);
    }
  }
}

TEST(ReadPnm, OversizedImagesAreReportedBeforeAnyRead) {
  // On 64 bits, 4294967295 squared pixels cannot be held; on 32 bits, 65536 × 65536 = 2^32 already
  // overflows size_t. The header carries no data, so the report must come before any read.
  const std::string header = sizeof(std::size_t) == 8
                                 ? "P6 4294967295 4294967295 255\n"
                                 : "P6 65536 65536 255\n";
  const std::string size = sizeof(std::size_t) == 8 ? "4294967295 by 4294967295"
                                                    : "65536 by 65536";
  EXPECT_EQ(report_of([&] { read_bytes(header); }),
            "cubedither: image of " + size +
                " pixels is too large to hold in memory");
}

// A claim far beyond a few bytes must end with the truncation report,
// holding memory only for what arrived.
TEST(ReadPnm, HugeClaimsOverTinyInputFailAtTheEndOfTheData) {
  // The 300 bytes make 100 RGB pixels, less than the first row, so the report names row 1 whether
  // or not the input's size is known.
  const std::string claim = "P6 " + far_claim().size + " 255\n" + std::string(300, 'x');
  const std::string report =
      "cubedither: unexpected end of file in the image data, at row 1 of " + far_claim().rows;
  EXPECT_EQ(report_of([&] { read_bytes(claim); }), report);        // size unknown
  EXPECT_EQ(report_of([&] { read_bytes(claim, true); }), report);  // size known
}

TEST(ReadPnm, RowsArriveInGrowingBlocks) {
  // 300 rows of 1000 pixels: several blocks, every pixel where it belongs.
  const std::uint32_t cols = 1000, rows = 300;
  std::string bytes = "P6 1000 300 255\n";
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) {
      bytes += static_cast<char>(r % 256);
      bytes += static_cast<char>(c % 256);
      // Blue uses modulo 251 so it does not repeat with the same period as red and green, and a
      // pixel misplaced by a multiple of 256 is still caught.
      bytes += static_cast<char>((r + c) % 251);
    }
  }
  const read_result image = read_bytes(bytes);
  // More than one block shows the rows were stored across several allocations.
  EXPECT_GT(image.pixels.blocks.size(), 1u);
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) {
      ASSERT_EQ(image.pixels[r][c], (rgb_pixel{r % 256, c % 256, (r + c) % 251}))
          << r << " " << c;
    }
  }
}

// Rows of more than 16 MiB of pixels grow with their data, so a claim of
// one enormous row costs only what arrives.
TEST(ReadPnm, LongRowsGrowWithTheirData) {
  const std::uint32_t cols = 1500000;  // 18 MB of pixels a row
  std::string bytes = "P5 1500000 2 255\n";
  for (std::uint32_t r = 0; r < 2; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) bytes += static_cast<char>((c * 7 + r) % 256);
  }
  const read_result image = read_bytes(bytes);
  ASSERT_EQ(image.pixels.rows.size(), 2u);
  for (std::uint32_t r = 0; r < 2; ++r) {
    // The step 1 + c/3 grows with c, sampling the row from its start to its far end in a few dozen
    // reads; the last column may be stepped over, so it is checked after the loop.
    for (std::uint32_t c = 0; c < cols; c += 1 + c / 3) {
      const std::uint32_t g = (c * 7 + r) % 256;
      ASSERT_EQ(image.pixels[r][c], (rgb_pixel{g, g, g})) << r << " " << c;
    }
    const std::uint32_t last = ((cols - 1) * 7 + r) % 256;
    ASSERT_EQ(image.pixels[r][cols - 1], (rgb_pixel{last, last, last}));
  }
}
