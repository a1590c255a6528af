// Palette entries COLOUR[=OUTPUT][@CODE]: each part and each fault, and the
// colours written by code that a palette's entries give.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "filter/palette/palette_entry.h"
#include "filter/palette/palette_text.h"
#include "tests/test_support.h"

// Each row gives an entry's text, the fault parse_palette_entry must report and, when there is
// none, the colour, output and code it must give, with nullopt for a part left out. "#f80" doubles
// each digit, so f, 8, 0 give 255, 136, 0; "f80@0" parses with no leading #; "#fff@007" reads as
// code 7. "#fff@256" is large_code, but "#fff@99999999999" is no_code: a number that long counts
// as no code, not as one over 255.
TEST(PaletteEntry, EveryPartAndEveryFault) {
  const struct {
    const char* text;
    entry_fault fault;
    rgb_pixel color;
    std::optional<rgb_pixel> output;
    std::optional<std::uint16_t> code;
  } table[] = {
      {"#f80", entry_fault::none, {255, 136, 0}, std::nullopt, std::nullopt},
      {"#f80=#000", entry_fault::none, {255, 136, 0}, rgb_pixel{0, 0, 0}, std::nullopt},
      {"f80@0", entry_fault::none, {255, 136, 0}, std::nullopt, 0},
      {"#750a00=ff0000@255", entry_fault::none, {117, 10, 0}, rgb_pixel{255, 0, 0}, 255},
      {"#fff@007", entry_fault::none, {255, 255, 255}, std::nullopt, 7},
      {"#fff@", entry_fault::no_code, {}, std::nullopt, std::nullopt},
      {"#fff@-1", entry_fault::no_code, {}, std::nullopt, std::nullopt},
      {"#fff@1@2", entry_fault::no_code, {}, std::nullopt, std::nullopt},
      {"#fff@ 1", entry_fault::no_code, {}, std::nullopt, std::nullopt},
      {"#fff@256", entry_fault::large_code, {}, std::nullopt, std::nullopt},
      {"#fff@99999999999", entry_fault::no_code, {}, std::nullopt, std::nullopt},
      {"#fff=", entry_fault::output, {}, std::nullopt, std::nullopt},
      {"#fff==#000", entry_fault::output, {}, std::nullopt, std::nullopt},
      {"#fff=#000=#111", entry_fault::output, {}, std::nullopt, std::nullopt},
      {"=#000@1", entry_fault::color, {}, std::nullopt, std::nullopt},
      {"@1", entry_fault::color, {}, std::nullopt, std::nullopt},
  };
  // The fault is checked first, and a faulty row stops there, because the table gives no colour,
  // output or code to compare for it.
  for (const auto& row : table) {
    SCOPED_TRACE(row.text);
    const palette_entry entry = parse_palette_entry(row.text);
    ASSERT_EQ(entry.fault, row.fault);
    if (row.fault != entry_fault::none) continue;
    EXPECT_EQ(entry.color, row.color);
    EXPECT_EQ(entry.output, row.output);
    EXPECT_EQ(entry.code, row.code);
  }
}

TEST(PaletteEntry, CodesLeaveGapsOfBlackAndNeverRepeat) {
  // Three colours get codes 5, none and 3; the coded ones are not at their places, so codes and
  // written both change.
  dither_palette palette{{{255, 255, 255}, {255, 0, 0}, {0, 0, 255}}, 255};
  const std::vector<rgb_pixel> outputs = {{238, 238, 238}, {136, 0, 0}, {0, 0, 255}};
  const std::vector<std::optional<std::uint16_t>> codes = {5, std::nullopt, 3};
  // An empty string means no fault; a fault comes back as text that names colours by their place,
  // counting from 1.
  EXPECT_EQ(give_outputs(palette, outputs, codes), "");
  // The colour with no code takes its place as code: red, at index 1, gets 1.
  EXPECT_EQ(palette.codes, (std::vector<std::uint16_t>{5, 1, 3}));
  // written is indexed by code and runs up to the highest code, 5, so it has six entries: white's
  // output at 5, red's at 1, blue's at 3, and black in the gaps 0, 2 and 4.
  EXPECT_EQ(palette.written, (std::vector<rgb_pixel>{{0, 0, 0}, {136, 0, 0}, {0, 0, 0}, {0, 0, 255},
                                                     {0, 0, 0}, {238, 238, 238}}));
  // Outputs alone keep every code at its place.
  dither_palette uncoded{{{0, 0, 0}, {255, 255, 255}}, 255};
  // With outputs but no codes, codes stays empty and written is just the outputs in palette order,
  // here black and white swapped.
  EXPECT_EQ(give_outputs(uncoded, std::vector<rgb_pixel>{{255, 255, 255}, {0, 0, 0}}, {}), "");
  EXPECT_TRUE(uncoded.codes.empty());
  EXPECT_EQ(uncoded.written, (std::vector<rgb_pixel>{{255, 255, 255}, {0, 0, 0}}));

  // Colour 1 has no code and takes 0, so it clashes with nothing; colours 2 and 3 both ask for 2.
  dither_palette twice{{{0, 0, 0}, {255, 255, 255}, {1, 1, 1}}, 255};
  EXPECT_EQ(give_outputs(twice, {}, std::vector<std::optional<std::uint16_t>>{std::nullopt, 2, 2}),
            "colours 2 and 3 have the same code 2");
  // Codes 7, 8 and 9 are all different, but colours 1 and 3 are both black, and that is reported.
  dither_palette same{{{0, 0, 0}, {255, 255, 255}, {0, 0, 0}}, 255};
  EXPECT_EQ(give_outputs(same, {}, std::vector<std::optional<std::uint16_t>>{7, 8, 9}),
            "colours 1 and 3 are the same colour");
}

TEST(PaletteEntry, ListsFilesAndGimpNamesCarryEntries) {
  const palette_text_result plain = parse_color_list("#000,#fff");
  // With no = or @ anywhere, gives_outputs is false and outputs stays empty, so the colours are
  // written as they are.
  EXPECT_FALSE(plain.gives_outputs);
  EXPECT_TRUE(plain.outputs.empty());
  // The spaces around entries are dropped. An entry with no =OUTPUT gets its own colour as output,
  // so outputs[0] and [2] repeat the colours, and one with no @ gets a nullopt code.
  const palette_text_result list = parse_color_list("#000, #fff=#eee@4 ,#f00@2");
  EXPECT_EQ(list.fault, "");
  EXPECT_TRUE(list.gives_outputs);
  EXPECT_EQ(list.colors, (std::vector<rgb_pixel>{{0, 0, 0}, {255, 255, 255}, {255, 0, 0}}));
  EXPECT_EQ(list.outputs, (std::vector<rgb_pixel>{{0, 0, 0}, {238, 238, 238}, {255, 0, 0}}));
  EXPECT_EQ(list.codes, (std::vector<std::optional<std::uint16_t>>{std::nullopt, 4, 2}));
  EXPECT_TRUE(looks_like_color_list("fff@2"));
  EXPECT_FALSE(looks_like_color_list("photo@2.ppm"));

  const std::string hex = "#020202=#000@0\n; codes\nb3b6ab@1\n";
  EXPECT_TRUE(is_hex_file(hex));
  EXPECT_TRUE(is_hex_file("#fff@\n"));  // read as a hex file, whose entry is then reported
  // The ';' line gives no entry, so only the two codes 0 and 1 come back.
  EXPECT_EQ(parse_palette_text(hex).codes, (std::vector<std::optional<std::uint16_t>>{0, 1}));
  // The fault names the line of the text, counting from 1, and quotes the whole line.
  EXPECT_EQ(parse_palette_text("#000\n#fff@\n").fault, "line 2: not a code (0 to 255) after @: #fff@");

  // After a GIMP line's three numbers come an optional =RRGGBB and @N, set off by a tab or a
  // space, and then the name. "1 1 1 =ffffff" has an output but no code.
  const palette_text_result gimp = parse_palette_text(
      "GIMP Palette\n0 0 0 black\n2 2 2\t=000000@6 dark\n255 255 255 @1\n1 1 1 =ffffff\n");
  EXPECT_EQ(gimp.fault, "");
  // Lines with no =RRGGBB write their own colour: 0 0 0 stays black and 255 255 255 stays white.
  EXPECT_EQ(gimp.outputs, (std::vector<rgb_pixel>{{0, 0, 0}, {0, 0, 0}, {255, 255, 255}, {255, 255, 255}}));
  EXPECT_EQ(gimp.codes, (std::vector<std::optional<std::uint16_t>>{std::nullopt, 6, 1, std::nullopt}));
  // GIMP faults use the same wording as hex files and also quote the whole line.
  EXPECT_EQ(parse_palette_text("GIMP Palette\n0 0 0 @300\n").fault, "line 2: a code over 255: 0 0 0 @300");
  EXPECT_EQ(parse_palette_text("GIMP Palette\n0 0 0 =red\n").fault,
            "line 2: not a hex colour after =: 0 0 0 =red");
}

// epaper7 has no codes, so each ink is written at its place, 0 to 6. epaper6 lists its six inks
// with codes that skip 4, so blue is written as 5 and green as 6.
TEST(PaletteEntry, PanelPalettesAreInTheirDriversCodes) {
  const named_palette* acep = find_named_palette("epaper7");
  ASSERT_NE(acep, nullptr);
  EXPECT_EQ(acep->colors, (std::vector<rgb_pixel>{{0, 0, 0}, {255, 255, 255}, {0, 255, 0}, {0, 0, 255},
                                                  {255, 0, 0}, {255, 255, 0}, {255, 128, 0}}));
  EXPECT_TRUE(acep->codes.empty());
  const named_palette* spectra = find_named_palette("epaper6");
  ASSERT_NE(spectra, nullptr);
  EXPECT_EQ(spectra->colors, (std::vector<rgb_pixel>{{0, 0, 0}, {255, 255, 255}, {255, 255, 0}, {255, 0, 0},
                                                     {0, 0, 255}, {0, 255, 0}}));
  EXPECT_EQ(spectra->codes, (std::vector<std::uint16_t>{0, 1, 2, 3, 5, 6}));
  EXPECT_EQ(find_named_palette("bwr")->colors.back(), (rgb_pixel{255, 0, 0}));
  EXPECT_EQ(find_named_palette("bwy")->colors.back(), (rgb_pixel{255, 255, 0}));
  // Darkest first: code 0 black to 3 white.
  EXPECT_EQ(find_named_palette("gray4")->colors.front(), (rgb_pixel{0, 0, 0}));
  EXPECT_EQ(find_named_palette("gray4")->colors.back(), (rgb_pixel{255, 255, 255}));
}
