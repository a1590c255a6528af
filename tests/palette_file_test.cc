/*
 * Checks read_palette on PNM images read from memory. The palette is the image's distinct pixels
 * in reading order, at the image's maxval. Grey and bitmap samples become pixels with equal red,
 * green and blue, and an image with 65536 distinct colours is accepted while one with 65537 is
 * refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "filter/palette/palette_file.h"
#include "tests/test_support.h"

TEST(ReadPalette, DistinctColoursInReadingOrder) {
  // Grey, bitmap and colour images; repeats are dropped.
  struct row {
    std::string image;
    std::uint32_t maxval;
    std::vector<rgb_pixel> colors;
  };
  // In the PBM row a sample of 1 is black, so the pixels 1 1 0 give black first and then white (1,
  // 1, 1) at maxval 1.
  const row table[] = {
      {"P3\n3 2\n15\n1 2 3  4 5 6  1 2 3\n0 0 0  4 5 6  15 15 15\n", 15,
       {{1, 2, 3}, {4, 5, 6}, {0, 0, 0}, {15, 15, 15}}},
      {"P2\n4 1\n255\n200 7 200 0\n", 255, {{200, 200, 200}, {7, 7, 7}, {0, 0, 0}}},
      {"P1\n3 1\n1 1 0\n", 1, {{0, 0, 0}, {1, 1, 1}}},
  };
  for (const row& t : table) {
    memory_stream in(t.image);
    const std::optional<dither_palette> palette = read_palette(in.stream);
    ASSERT_TRUE(palette.has_value());
    EXPECT_EQ(palette->maxval, t.maxval);
    EXPECT_EQ(palette->colors, t.colors);
  }
  // 65536 colours are a palette; 65537 are not.
  for (const std::uint32_t count : {65536u, 65537u}) {
    std::string image = "P6\n" + std::to_string(count) + " 1\n65535\n";
    for (std::uint32_t i = 0; i < count; ++i) {
      // The red sample is i in 16 bits and blue's high byte is i >> 16. For i below 65536 blue is
      // 0 and each red differs; i = 65536 gives red 0 and blue 0x0100, a 65537th distinct colour.
      const char sample[6] = {static_cast<char>(i >> 8 & 0xff), static_cast<char>(i & 0xff),
                              static_cast<char>(i >> 16), 0, 0, 0};
      image.append(sample, 6);
    }
    memory_stream in(image);
    EXPECT_EQ(read_palette(in.stream).has_value(), count == 65536u);
  }
}
