#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

std::vector<rgb_pixel> all_pixels(const read_result& image) {
  std::vector<rgb_pixel> pixels;
  for (std::uint32_t r = 0; r < image.rows; ++r) {
    for (std::uint32_t c = 0; c < image.cols; ++c) pixels.push_back(image.pixels[r][c]);
  }
  return pixels;
}

const std::string bytes16 = std::string("\x01\x02\xff\xfe\x00\x03", 6);

}  // namespace

TEST(ReadPnm, EveryVariantGivesItsPixels) {
  const rgb_pixel black{0, 0, 0};
  const rgb_pixel white{1, 1, 1};
  struct row {
    const char* name;
    std::string bytes;
    std::uint32_t cols, rows, maxval;
    std::vector<rgb_pixel> pixels;
  };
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

TEST(ReadPnm, MalformedInputIsReported) {
  struct row {
    std::string bytes;
    const char* report;
  };
  const std::vector<row> table = {
      {"", "the input is empty: no image to read"},
      {"P", "bad magic number: not a PPM, PGM or PBM image"},
      {"P7 1 1 255\n", "bad magic number: not a PPM, PGM or PBM image"},
      {"\x89PNG\r\n", "bad magic number: not a PPM, PGM or PBM image"},
      {" P6 1 1 255\n", "bad magic number: not a PPM, PGM or PBM image"},
      {"P6", "unexpected end of file in the header, before the width"},
      {"P6 1", "unexpected end of file in the header, before the height"},
      {"P6 1 1 ", "unexpected end of file in the header, before the maxval"},
      {"P6 1 1 255", "unexpected end of file in the header, after the maxval"},
      {"P4 1 1", "unexpected end of file in the header, after the height"},
      {"P6 # never ending", "unexpected end of file in a header comment"},
      {"P6 -1 1 255\n", "junk in the header where the width should be"},
      {"P6 +1 1 255\n", "junk in the header where the width should be"},
      {"P6 x 1 255\n", "junk in the header where the width should be"},
      {"P6 1 1 255.0\n", "no white space after the maxval in the header"},
      {"P6 1 1 255#c\n", "no white space after the maxval in the header"},
      {"P4 8 1x", "no white space after the height in the header"},
      {"P6 2x 1 255\n", "junk in the header after the width"},
      {"P6 4294967296 1 255\n", "the width in the header is too large"},
      {"P6 1 99999999999999999999 255\n", "the height in the header is too large"},
      {"P6 0 1 255\n", "the width in the header is 0"},
      {"P6 1 0 255\n", "the height in the header is 0"},
      {"P6 1 1 0\n", "the maxval in the header is 0"},
      {"P6 1 1 65536\n", "the maxval in the header, 65536, is above 65535"},
      {"P6 1 1 4294967295\n", "the maxval in the header, 4294967295, is above 65535"},
      {"P6 1 1 255\n", "unexpected end of file in the image data, at row 1 of 1"},
      {"P6 2 2 255\n\1\2\3\4\5\6\7", "unexpected end of file in the image data, at row 2 of 2"},
      {"P6 1 1 65535\n\1\2\3\4\5", "unexpected end of file in the image data, at row 1 of 1"},
      {"P5 3 2 255\n\1\2\3", "unexpected end of file in the image data, at row 2 of 2"},
      {"P4 9 2\n\1\2\3", "unexpected end of file in the image data, at row 2 of 2"},
      {"P3 1 2 9 1 2 3 4 5", "unexpected end of file in the image data, at row 2 of 2"},
      {"P1 2 2 1 0 1", "unexpected end of file in the image data, at row 2 of 2"},
      {"P2 1 1 9 # never ending", "unexpected end of file in the image data, at row 1 of 1"},
      {"P6 1 1 200\n\1\xc9\3", "a sample is above the maxval 200, at row 1 of 1"},
      {"P5 1 2 1000\n\x03\xe8\x03\xe9", "a sample is above the maxval 1000, at row 2 of 2"},
      {"P3 1 1 9 1 10 1", "a sample is above the maxval 9, at row 1 of 1"},
      {"P2 1 1 65535 99999999999999999999", "a sample is above the maxval 65535, at row 1 of 1"},
      {"P3 1 1 9 1 -2 1", "junk in the image data, at row 1 of 1"},
      {"P1 2 1 1 2", "junk in the image data, at row 1 of 1"},
  };
  for (const row& r : table) {
    EXPECT_EQ(report_of([&] { read_bytes(r.bytes); }),
              std::string("cubedither: ") + r.report)
        << r.bytes;
  }
}

TEST(ReadPnm, OversizedImagesAreReportedBeforeAnyRead) {
  const std::string header = sizeof(std::size_t) == 8
                                 ? "P6 4294967295 4294967295 255\n"
                                 : "P6 65536 65536 255\n";
  const std::string size = sizeof(std::size_t) == 8 ? "4294967295 by 4294967295"
                                                    : "65536 by 65536";
  EXPECT_EQ(report_of([&] { read_bytes(header); }),
            "cubedither: image of " + size +
                " pixels is too large to hold in memory");
}

// A claim of 60000 by 60000 pixels (43 GB in memory; 20000 by 8000 on a
// 32-bit build) over a few bytes must end with the truncation report,
// holding memory only for what arrived.
TEST(ReadPnm, HugeClaimsOverTinyInputFailAtTheEndOfTheData) {
  const bool wide = sizeof(std::size_t) == 8;
  const std::string claim =
      std::string(wide ? "P6 60000 60000 255\n" : "P6 20000 8000 255\n") + std::string(300, 'x');
  const std::string report = std::string("cubedither: unexpected end of file in the image data, ") +
                             (wide ? "at row 1 of 60000" : "at row 1 of 8000");
  EXPECT_EQ(report_of([&] { read_bytes(claim); }), report);  // size unknown

  char path[] = "/tmp/cubedither-claim-XXXXXX";  // size known
  const int descriptor = mkstemp(path);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(write(descriptor, claim.data(), claim.size()),
            static_cast<ssize_t>(claim.size()));
  close(descriptor);
  std::FILE* file = std::fopen(path, "rb");
  ASSERT_NE(file, nullptr);
  std::uint32_t cols, rows, maxval;
  EXPECT_EQ(report_of([&] { ppm_readppm(file, cols, rows, maxval); }), report);
  std::fclose(file);
  std::remove(path);
}

TEST(ReadPnm, RowsArriveInGrowingBlocksFromAStreamOfUnknownSize) {
  // 300 rows of 1000 pixels: several blocks, every pixel where it belongs.
  const std::uint32_t cols = 1000, rows = 300;
  std::string bytes = "P6 1000 300 255\n";
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) {
      bytes += static_cast<char>(r % 256);
      bytes += static_cast<char>(c % 256);
      bytes += static_cast<char>((r + c) % 251);
    }
  }
  const read_result image = read_bytes(bytes);
  EXPECT_GT(image.pixels.blocks.size(), 1u);
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) {
      ASSERT_EQ(image.pixels[r][c], (rgb_pixel{r % 256, c % 256, (r + c) % 251}))
          << r << " " << c;
    }
  }
}

// Rows wider than 16 MiB of pixels grow with their data from a stream of
// unknown size, so a claim of one enormous row costs only what arrives.
TEST(ReadPnm, WideRowsGrowWithTheirData) {
  EXPECT_EQ(report_of([] { read_bytes("P6 80000000 2 255\n" + std::string(5000, 'x')); }),
            "cubedither: unexpected end of file in the image data, at row 1 of 2");

  const std::uint32_t cols = 1500000;  // 18 MB of pixels a row
  std::string bytes = "P5 1500000 2 255\n";
  for (std::uint32_t r = 0; r < 2; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) bytes += static_cast<char>((c * 7 + r) % 256);
  }
  const read_result image = read_bytes(bytes);
  ASSERT_EQ(image.pixels.rows.size(), 2u);
  for (std::uint32_t r = 0; r < 2; ++r) {
    for (std::uint32_t c = 0; c < cols; c += 1 + c / 3) {
      const std::uint32_t g = (c * 7 + r) % 256;
      ASSERT_EQ(image.pixels[r][c], (rgb_pixel{g, g, g})) << r << " " << c;
    }
    const std::uint32_t last = ((cols - 1) * 7 + r) % 256;
    ASSERT_EQ(image.pixels[r][cols - 1], (rgb_pixel{last, last, last}));
  }
}
