/*
 * Tests the PNM writers by capturing their bytes in memory. `written` runs `ppm_writeppm` into an
 * `open_memstream` and returns a copy of the output, and `two_by_two` fills a small raster. The
 * tests check raw samples at maxval 8 and 65535, a 600000-byte row, plain P3 line breaks, the
 * report from a full device, and a PAM with alpha written by `pnm_color_writer`.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "imagelib/write/pnm_color_writer.h"
#include "tests/test_support.h"

namespace {

std::string written(const image_rows& pixels, std::uint32_t cols,
                    std::uint32_t rows, std::uint32_t maxval, int plain) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&data, &size);
  ppm_writeppm(stream, pixels, cols, rows, maxval, plain);
  // `data` and `size` hold every written byte only once the stream is closed, so the copy must
  // come after `fclose` and the `free` after the copy.
  std::fclose(stream);
  std::string bytes(data, size);
  std::free(data);
  return bytes;
}

image_rows two_by_two(rgb_pixel a, rgb_pixel b, rgb_pixel c, rgb_pixel d) {
  image_rows pixels = pm_allocarray(2, 2, sizeof(rgb_pixel));
  pixels[0][0] = a;
  pixels[0][1] = b;
  pixels[1][0] = c;
  pixels[1][1] = d;
  return pixels;
}

}  // namespace

TEST(WritePpm, EightBitSamplesAreOneByteEach) {
  const image_rows pixels = two_by_two({0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {8, 0, 8});
  // Maxval 8 fits in a byte, so each sample is one byte: the 9-byte header plus 12 samples makes
  // 21.
  EXPECT_EQ(written(pixels, 2, 2, 8, 0),
            std::string("P6\n2 2\n8\n\0\1\2\3\4\5\6\7\x08\x08\0\x08", 21));
}

TEST(WritePpm, SixteenBitSamplesAreTwoBytesMostSignificantFirst) {
  const image_rows pixels =
      two_by_two({0, 256, 65535}, {1, 2, 3}, {4660, 0, 0}, {0, 0, 300});
  // Maxval 65535 takes two bytes per sample, high byte first: 4660 becomes 0x12 0x34 and 300
  // becomes 0x01 0x2c, so 12 samples make 24 bytes.
  EXPECT_EQ(written(pixels, 2, 2, 65535, 0),
            "P6\n2 2\n65535\n" +
                std::string("\0\0\1\0\xff\xff\0\1\0\2\0\3\x12\x34\0\0\0\0"
                            "\0\0\0\0\x01\x2c",
                            24));
}

TEST(WritePpm, RowsWiderThanTheBufferAreWhole) {
  const std::uint32_t cols = 200000;  // 600000 bytes a row
  image_rows pixels = pm_allocarray(cols, 1, sizeof(rgb_pixel));
  for (std::uint32_t c = 0; c < cols; ++c) pixels[0][c] = {c % 7, c % 5, c % 3};
  const std::string bytes = written(pixels, cols, 1, 8, 0);
  const std::string header = "P6\n200000 1\n8\n";
  ASSERT_EQ(bytes.size(), header.size() + 3 * std::size_t{cols});
  // Checking every 997th pixel samples the whole row without comparing all 600000 bytes.
  for (std::uint32_t c = 0; c < cols; c += 997) {
    const std::size_t at = header.size() + 3 * std::size_t{c};
    ASSERT_EQ(bytes[at], static_cast<char>(c % 7));
    ASSERT_EQ(bytes[at + 2], static_cast<char>(c % 3));
  }
}

TEST(WritePpm, PlainOutputKeepsLinesShort) {
  image_rows pixels = pm_allocarray(12, 1, sizeof(rgb_pixel));
  for (std::uint32_t c = 0; c < 12; ++c) pixels[0][c] = {65535, 0, c};
  // Seven pixels make a 69-character line; an eighth would take it to 79, so the eighth starts the
  // next line.
  EXPECT_EQ(written(pixels, 12, 1, 65535, 1),
            "P3\n12 1\n65535\n"
            "65535 0 0 65535 0 1 65535 0 2 65535 0 3 65535 0 4 65535 0 5 65535 0 6\n"
            "65535 0 7 65535 0 8 65535 0 9 65535 0 10 65535 0 11\n");
}

TEST(WritePpm, AFullDeviceIsReported) {
  // `/dev/full` accepts no bytes, and 300000 bytes of samples cannot all sit in stdio's buffer, so
  // the write failure must reach the writer.
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  image_rows pixels = pm_allocarray(100000, 1, sizeof(rgb_pixel));
  for (std::uint32_t c = 0; c < 100000; ++c) pixels[0][c] = {1, 2, 3};
  EXPECT_EQ(report_of([&] { ppm_writeppm(full, pixels, 100000, 1, 8, 0); }),
            "cubedither: error writing the output: No space left on device");
  std::fclose(full);
}

TEST(PpmWriter, OpaqueOrClearAlphaMakesAPam) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&data, &size);
  const std::vector<rgb_pixel> palette = {{0, 0, 0}, {300, 2, 1}};
  {
    stream_sink sink(stream);
    // Alpha is maxval where `opaque` is 1 and 0 where it is 0: index 1 gives 0x012c 0x0002 0x0001
    // and alpha 0x012c, and the third pixel's alpha is 0 0.
    pnm_color_writer writer(sink, 3, 1, 300, pnm_color_writer::with_opaque_alpha{}, palette);
    const std::vector<std::uint8_t> indexes = {1, 0, 1};
    const std::vector<std::uint8_t> opaque = {1, 1, 0};
    writer.write_indexes(indexes, opaque);
    writer.finish();
  }
  std::fclose(stream);
  const std::string bytes(data, size);
  std::free(data);
  EXPECT_EQ(bytes, "P7\nWIDTH 3\nHEIGHT 1\nDEPTH 4\nMAXVAL 300\nTUPLTYPE RGB_ALPHA\nENDHDR\n" +
                       std::string("\x01\x2c\0\x02\0\x01\x01\x2c"
                                   "\0\0\0\0\0\0\x01\x2c"
                                   "\x01\x2c\0\x02\0\x01\0\0",
                                   24));
}
