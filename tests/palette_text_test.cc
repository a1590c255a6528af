// Palettes written as text: lists, GIMP palettes, hex files and names,
// each in the order given, and the faults of each naming where they lie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/palette/palette_text.h"
#include "tests/test_support.h"

// Checks the text forms a palette can take, each parsed into rgb_pixel colours in the order
// written, or into a one-line fault naming where parsing stopped. Single hex colours, comma lists,
// GIMP palettes and hex files are tried against expected colours and fault messages. Named
// palettes are looked up and checked for size and a few known entries.
TEST(PaletteText, HexColoursInEveryForm) {
  const struct {
    const char* text;
    std::optional<rgb_pixel> color;
  } table[] = {
      {"#ff8000", rgb_pixel{255, 128, 0}}, {"FF8000", rgb_pixel{255, 128, 0}},
      {"#f80", rgb_pixel{255, 136, 0}},    {"abc", rgb_pixel{170, 187, 204}},
      {"#ff80", std::nullopt},             {"#ff800g", std::nullopt},
      {"", std::nullopt},                  {"##fff", std::nullopt},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.text);
    const auto color = parse_hex_color(row.text);
    // Presence is compared first, so a rejected row stops before its empty optional is
    // dereferenced.
    ASSERT_EQ(color.has_value(), row.color.has_value());
    if (color) {
      // Three-digit forms double each digit: "#f80" gives ff, 88, 00, that is 255, 136, 0.
      EXPECT_EQ(*color, *row.color);
    }
  }
}

TEST(PaletteText, ListsKeepTheirOrderAndNameTheirFault) {
  const palette_text_result list = parse_color_list("#000000, #fff,ff0000");
  EXPECT_EQ(list.fault, "");
  EXPECT_EQ(list.colors, (std::vector<rgb_pixel>{{0, 0, 0}, {255, 255, 255}, {255, 0, 0}}));
  // List positions count from 1, and an empty item after a trailing comma is reported as
  // "(nothing)".
  EXPECT_EQ(parse_color_list("#000,#ggg").fault, "colour 2 of the list is not a hex colour: #ggg");
  EXPECT_EQ(parse_color_list("#000,").fault, "colour 2 of the list is not a hex colour: (nothing)");
  EXPECT_TRUE(looks_like_color_list("#000"));
  EXPECT_TRUE(looks_like_color_list("fff"));
  // This accepts "red,green" although neither word is a hex colour.
  EXPECT_TRUE(looks_like_color_list("red,green"));
  EXPECT_FALSE(looks_like_color_list("photo.ppm"));
}

TEST(PaletteText, GimpPalettesAndHexFiles) {
  // The header, Name, Columns and comment lines give no colours, and a trailing colour name after
  // the numbers is dropped.
  const std::string gimp =
      "GIMP Palette\nName: two\nColumns: 2\n# a comment\n  0   0   0\tBlack\n255 128 7 Orange\n\n";
  EXPECT_TRUE(is_gimp_palette(gimp));
  const palette_text_result from_gimp = parse_palette_text(gimp);
  EXPECT_EQ(from_gimp.fault, "");
  EXPECT_EQ(from_gimp.colors, (std::vector<rgb_pixel>{{0, 0, 0}, {255, 128, 7}}));
  // Blank lines, CRLF endings and lines starting with ';' are skipped.
  const std::string hex = "\n#000000\r\nff8007\n; a comment\n";
  EXPECT_TRUE(is_hex_file(hex));
  EXPECT_EQ(parse_palette_text(hex).colors, (std::vector<rgb_pixel>{{0, 0, 0}, {255, 128, 7}}));
  EXPECT_FALSE(is_hex_file("P3 1 1 255 0 0 0\n"));
  const struct {
    const char* text;
    const char* fault;
  } faults[] = {
      {"GIMP Palette\n0 0\n", "line 2: not three numbers: 0 0"},
      {"GIMP Palette\n0 0 256\n", "line 2: a number above 255: 0 0 256"},
      {"GIMP Palette\n0 0 0x\n", "line 2: not three numbers: 0 0 0x"},
      {"GIMP Palette\nName: none\n", "no colours"},
      {"#000000\n#00000g\n", "line 2: not a hex colour: #00000g"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.text);
    EXPECT_EQ(parse_palette_text(f.text).fault, f.fault);
  }
}

TEST(PaletteText, NamedPalettes) {
  const std::vector<std::pair<const char*, std::size_t>> sizes = {
      {"bw", 2}, {"gray4", 4}, {"gray16", 16}, {"epaper6", 6}, {"epaper7", 7}, {"bwr", 3}, {"bwy", 3},
      {"cga16", 16}, {"pico8", 16}, {"web216", 216}};
  for (const auto& [name, size] : sizes) {
    SCOPED_TRACE(name);
    const named_palette* p = find_named_palette(name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->colors.size(), size);
    for (const rgb_pixel& c : p->colors) EXPECT_LE(std::max({c.red, c.green, c.blue}), 255u);
  }
  EXPECT_EQ(find_named_palette("bw")->colors, (std::vector<rgb_pixel>{{0, 0, 0}, {255, 255, 255}}));
  EXPECT_EQ(find_named_palette("epaper7")->colors.back(), (rgb_pixel{255, 128, 0}));
  // Entry 1 is 85, one third of 255.
  EXPECT_EQ(find_named_palette("gray4")->colors[1], (rgb_pixel{85, 85, 85}));
  // Lookup is case-sensitive: "bw" is found but "BW" is not.
  EXPECT_EQ(find_named_palette("BW"), nullptr);
}
