// The BMP writer: the file sizes its header can state, and rows that come
// in pieces of any length, as 8- or 16-bit indexes or colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imagelib/write/bmp_writer.h"
#include "tests/support/byte_streams.h"

TEST(BmpWrite, TheFileSizeMustFitItsHeader) {
  const struct {
    std::uint32_t cols, rows;
    std::size_t colors;
    std::optional<std::uint32_t> size;
  } table[] = {
      {800, 480, 2, 48062},            // 62 bytes of headers and palette
      {3, 1, 3, 54 + 12 + 4},          // 4 bits: 2 bytes padded to 4
      {1, 1, 256, 54 + 1024 + 4},
      {1, 1, 257, 54 + 4},             // 24-bit: no palette
      {1, 1, 0, 54 + 4},
      {32768, 43690, 0, 54 + 32768u * 3 * 43690},  // 4,294,901,814 bytes
      {32768, 43691, 0, std::nullopt},
      {0x7FFFFFFF, 1, 2, 54 + 8 + 0x10000000u},
      {0x80000000u, 1, 2, std::nullopt},  // the width is signed
      {1, 0x80000000u, 2, std::nullopt},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0, std::nullopt},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << row.cols << " x " << row.rows << ", " << row.colors);
    EXPECT_EQ(bmp_file_size(row.cols, row.rows, row.colors), row.size);
  }
}

namespace {

// A 5 × 3 BMP of `palette`, its pixels given `piece` at a time.
template <class Give>
std::string written(const std::vector<rgb_pixel>& palette, std::size_t piece, Give give) {
  captured_output out;
  {
    stream_sink sink(out.stream);
    bmp_writer writer(sink, 5, 3, 15, palette);
    for (std::size_t at = 0; at < 15; at += piece) give(writer, at, std::min<std::size_t>(piece, 15 - at));
    EXPECT_TRUE(writer.held_all());
    writer.finish();
  }
  return out.bytes();
}

}  // namespace

TEST(BmpWrite, RowsInPiecesGiveTheSameFile) {
  std::vector<rgb_pixel> sixteen, many;
  for (std::uint32_t i = 0; i < 16; ++i) sixteen.push_back({i, i, 15 - i});
  for (std::uint32_t i = 0; i < 300; ++i) many.push_back({i % 16, i / 16 % 16, 3});
  const std::vector<std::uint8_t> small = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15};
  std::vector<std::uint16_t> wide;
  std::vector<rgb_pixel> colours;
  for (const std::uint8_t i : small) {
    wide.push_back(static_cast<std::uint16_t>(i * 19));
    colours.push_back(many[i * 19]);
  }
  const auto by8 = [&](bmp_writer& w, std::size_t at, std::size_t n) {
    w.write_indexes(std::span<const std::uint8_t>(small).subspan(at, n));
  };
  const auto by16 = [&](bmp_writer& w, std::size_t at, std::size_t n) {
    w.write_indexes(std::span<const std::uint16_t>(wide).subspan(at, n));
  };
  const auto by_colour = [&](bmp_writer& w, std::size_t at, std::size_t n) {
    w.write_pixels(std::span<const rgb_pixel>(colours).subspan(at, n));
  };
  const std::string four_bits = written(sixteen, 15, by8);
  // 3 bytes a row padded to 4; the last row first.
  ASSERT_EQ(four_bits.size(), 54u + 64 + 12);
  EXPECT_EQ(four_bits.substr(118), std::string("\xab\xcd\xf0\0\x56\x78\x90\0\x01\x23\x40\0", 12));
  const std::string indexed24 = written(many, 15, by16);
  const std::string colours24 = written({}, 15, by_colour);
  ASSERT_EQ(indexed24.size(), 54u + 3 * 16);  // 15 bytes a row padded to 16
  EXPECT_EQ(indexed24, colours24);
  // The first pixel, written last, and the last, written first; at
  // maxval 15, a sample v is 17 v.
  const auto bgr = [](const rgb_pixel& c) {
    return std::string{static_cast<char>(c.blue * 17), static_cast<char>(c.green * 17),
                       static_cast<char>(c.red * 17)};
  };
  EXPECT_EQ(indexed24.substr(54 + 32, 3), bgr(many[0]));
  EXPECT_EQ(indexed24.substr(54 + 12, 3), bgr(many[15 * 19]));
  for (const std::size_t piece : {1, 2, 4, 5, 7}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(written(sixteen, piece, by8), four_bits);
    EXPECT_EQ(written(many, piece, by16), indexed24);
    EXPECT_EQ(written({}, piece, by_colour), colours24);
  }
}
