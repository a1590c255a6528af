// Palettes whose entries say what to write (COLOUR=OUTPUT@CODE), and the
// built-in panel palettes in the codes their drivers read: the packed codes
// decoded as a driver reads them give the colours of the PNG (or PNM) run.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/decoded_image.h"
#include "tests/support/test_image.h"
#include "tests/test_support.h"

namespace {

std::string photo(std::uint32_t cols, std::uint32_t rows) {
  const std::string path = temp_path("entries-" + std::to_string(cols) + "x" + std::to_string(rows) + ".ppm");
  write_file(path, make_test_image(cols, rows, 255).file());
  return path;
}

// The codes of -raw output at `bits` a code, first pixel in the highest
// bits of its byte, each row padded to a byte.
std::vector<unsigned> unpack(const std::string& raw, std::uint32_t cols, std::uint32_t rows, unsigned bits) {
  const std::size_t row_bytes = (std::size_t{cols} * bits + 7) / 8;
  EXPECT_EQ(raw.size(), row_bytes * rows);
  std::vector<unsigned> codes;
  for (std::uint32_t r = 0; r < rows && raw.size() == row_bytes * rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) {
      const std::size_t bit = std::size_t{c} * bits;
      const auto byte = static_cast<unsigned char>(raw[r * row_bytes + bit / 8]);
      codes.push_back(byte >> (8 - bits - bit % 8) & ((1u << bits) - 1));
    }
  }
  return codes;
}

// The pixels of the run's colour output at maxval 255: its PNG where the
// build writes PNG, else its PNM.
std::vector<rgb_pixel> written_pixels(std::vector<std::string> args) {
#ifdef CUBEDITHER_PNG
  args.insert(args.begin(), "-png");
#endif
  const run_result run = run_cubedither(args);
  EXPECT_EQ(run.status, 0) << run.err;
  if (run.status != 0) return {};
  decoded_image image = decode_image(run.out);
  for (rgb_pixel& p : image.pixels) {
    p = {p.red * 255 / image.maxval, p.green * 255 / image.maxval, p.blue * 255 / image.maxval};
  }
  return image.pixels;
}

// Colours in order, as keys of tables.
struct by_value {
  bool operator()(const rgb_pixel& a, const rgb_pixel& b) const {
    return std::tie(a.red, a.green, a.blue) < std::tie(b.red, b.green, b.blue);
  }
};

constexpr rgb_pixel black{0, 0, 0}, white{255, 255, 255}, red{255, 0, 0}, green{0, 255, 0},
    blue{0, 0, 255}, yellow{255, 255, 0}, orange{255, 128, 0};

}  // namespace

// The 7-colour (ACeP) drivers read black 0, white 1, green 2, blue 3, red
// 4, yellow 5, orange 6, two pixels a byte, the left one in the high
// nibble: an 800 x 480 panel takes 192,000 bytes.
TEST(PaletteEntryRun, Epaper7RawIsTheAcepBufferOfThePngsColours) {
  const std::uint32_t cols = 800, rows = 480;
  const std::string image = photo(cols, rows);
  const run_result raw = run_cubedither({"-palette", "epaper7", "-raw", image});
  ASSERT_EQ(raw.status, 0) << raw.err;
  ASSERT_EQ(raw.out.size(), 192000u);
  const std::vector<rgb_pixel> acep = {black, white, green, blue, red, yellow, orange};
  const std::vector<unsigned> codes = unpack(raw.out, cols, rows, 4);
  const std::vector<rgb_pixel> pixels = written_pixels({"-palette", "epaper7", image});
  ASSERT_EQ(pixels.size(), codes.size());
  std::size_t wrong = 0;
  std::set<unsigned> seen;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    seen.insert(codes[i]);
    if (codes[i] >= acep.size() || !(acep[codes[i]] == pixels[i])) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(seen.size(), 7u);  // the photo takes every ink
}

// Spectra 6 drivers read black 0, white 1, yellow 2, red 3, blue 5, green
// 6; code 4 is never written. Each ink given as a pixel stays that ink.
TEST(PaletteEntryRun, Epaper6RawWritesTheSpectraCodesAndNeverFour) {
  const std::string inks = temp_path("inks.ppm");
  const std::vector<std::pair<rgb_pixel, unsigned>> table = {
      {black, 0}, {white, 1}, {yellow, 2}, {red, 3}, {blue, 5}, {green, 6}};
  std::string ppm = "P6\n6 1\n255\n";
  for (const auto& [ink, code] : table) {
    ppm += {static_cast<char>(ink.red), static_cast<char>(ink.green), static_cast<char>(ink.blue)};
  }
  write_file(inks, ppm);
  const run_result exact = run_cubedither({"-palette", "epaper6", "-raw", inks});
  ASSERT_EQ(exact.status, 0) << exact.err;
  EXPECT_EQ(exact.out, std::string("\x01\x23\x56", 3));

  const std::uint32_t cols = 97, rows = 61;
  const std::string image = photo(cols, rows);
  const run_result raw = run_cubedither({"-palette", "epaper6", "-raw", image});
  ASSERT_EQ(raw.status, 0) << raw.err;
  const std::vector<unsigned> codes = unpack(raw.out, cols, rows, 4);
  const std::vector<rgb_pixel> pixels = written_pixels({"-palette", "epaper6", image});
  ASSERT_EQ(pixels.size(), codes.size());
  std::map<unsigned, rgb_pixel> color_of;
  for (const auto& [ink, code] : table) color_of[code] = ink;
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    ASSERT_NE(codes[i], 4u) << i;
    if (color_of.count(codes[i]) == 0 || !(color_of[codes[i]] == pixels[i])) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
}

// COLOUR is what the dither mixes, OUTPUT what PNM and PNG write and CODE
// what -raw writes and the indexed PNG's index: the same dither as the
// list of the COLOURs alone, written as the entries say, a gap never
// written and black in the PNG's palette.
TEST(PaletteEntryRun, EntriesWriteTheirOutputsAndCodes) {
  const std::uint32_t cols = 37, rows = 23;
  const std::string image = photo(cols, rows);
  const struct {
    const char* plain;
    const char* entries;
    std::map<rgb_pixel, std::pair<rgb_pixel, unsigned>, by_value> written;  // colour: output, code
    unsigned bits;
  } table[] = {
      {"#000,#fff,#f00,#00f", "#000=#111@7,#fff=#eee@2,#f00=#800@4,#00f@0",
       {{black, {{17, 17, 17}, 7}}, {white, {{238, 238, 238}, 2}}, {red, {{136, 0, 0}, 4}},
        {blue, {blue, 0}}},
       4},
      // Greys are dithered as greys; the outputs need not be.
      {"#000,#888,#fff", "#000=#f00@3,#888=#0f0,#fff=#00f@0",
       {{black, {red, 3}}, {{136, 136, 136}, {green, 1}}, {white, {blue, 0}}}, 2},
      {"#000,#fff", "#000@200,#fff@100",
       {{black, {black, 200}}, {white, {white, 100}}}, 8},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.entries);
    const run_result plain = run_cubedither({"-palette", row.plain, image});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const decoded_image mixed = decode_image(plain.out);
    const run_result raw = run_cubedither({"-palette", row.entries, "-raw", image});
    ASSERT_EQ(raw.status, 0) << raw.err;
    const std::vector<unsigned> codes = unpack(raw.out, cols, rows, row.bits);
    const std::vector<rgb_pixel> pixels = written_pixels({"-palette", row.entries, image});
    ASSERT_EQ(codes.size(), mixed.pixels.size());
    ASSERT_EQ(pixels.size(), mixed.pixels.size());
    std::size_t wrong = 0;
    std::set<unsigned> seen;
    for (std::size_t i = 0; i < codes.size(); ++i) {
      rgb_pixel color = mixed.pixels[i];
      if (mixed.maxval == 1) color = color.red == 1 ? white : black;  // a PBM's white is 1
      const auto& [output, code] = row.written.at(color);
      if (codes[i] != code || !(pixels[i] == output)) ++wrong;
      seen.insert(codes[i]);
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(seen.size(), row.written.size());
  }
#ifdef CUBEDITHER_PNG
  // The PNG's palette: an entry a code up to the highest, gaps black.
  const run_result png = run_cubedither({"-palette", table[0].entries, "-png", image});
  ASSERT_EQ(png.status, 0);
  EXPECT_EQ(png_color_type(png.out), 3u);
  EXPECT_EQ(png_bit_depth(png.out), 4u);
  const std::size_t plte = png.out.find("PLTE");
  ASSERT_NE(plte, std::string::npos);
  EXPECT_EQ(png.out.substr(plte - 4, 4), std::string("\0\0\0\x18", 4));  // 8 entries
  EXPECT_EQ(png.out.substr(plte + 4, 24),
            std::string("\0\0\xff\0\0\0\xee\xee\xee\0\0\0\x88\0\0\0\0\0\0\0\0\x11\x11\x11", 24));
#endif
}

// Entries that give nothing new write what the list of colours writes,
// byte for byte; the output's type follows the colours written.
TEST(PaletteEntryRun, TheOutputsChooseTheImageType) {
  const std::string image = photo(19, 9);
  std::vector<const char*> outputs = {"", "-raw"};
#ifdef CUBEDITHER_PNG
  outputs.push_back("-png");
#endif
  for (const char* out : outputs) {
    SCOPED_TRACE(out);
    std::vector<std::string> plain = {"-palette", "#000,#fff,#f00", image};
    std::vector<std::string> same = {"-palette", "#000=#000@0,#fff@1,#f00=#f00", image};
    if (*out != '\0') {
      plain.insert(plain.begin(), out);
      same.insert(same.begin(), out);
    }
    const run_result a = run_cubedither(plain);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(run_cubedither(same).out, a.out);
  }
  const struct {
    const char* palette;
    std::string magic;
  } table[] = {
      {"#f00=#000,#0f0=#fff", "P4\n19 9\n"},
      {"#000@0,#fff@2", "P4\n19 9\n"},
      {"#000=#fff,#fff=#000,#888=#000", "P4\n19 9\n"},
      {"#f00=#777,#fff", "P5\n19 9\n255\n"},
      {"#000=#f00,#fff", "P6\n19 9\n255\n"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.palette);
    const run_result run = run_cubedither({"-palette", row.palette, image});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, row.magic.size()), row.magic);
  }
}

// GIMP palettes name an entry's output and code "=RRGGBB@N" or "@N"; hex
// files take entries a line.
TEST(PaletteEntryRun, GimpNamesAndHexLinesGiveOutputsAndCodes) {
  const std::string image = photo(16, 8);
  const std::string gimp = temp_path("codes.gpl");
  write_file(gimp,
             "GIMP Palette\nName: codes\n2 2 2\t=000000@6 black\n179 182 171\t@1\n117 10 0\t=ff0000@3\n");
  const std::string hex = temp_path("codes.hex");
  write_file(hex, "#020202=#000000@6\n; measured, written nominal\nb3b6ab@1\n750a00=ff0000@3\n");
  const run_result list =
      run_cubedither({"-palette", "#020202=#000@6,#b3b6ab@1,#750a00=#f00@3", "-raw", image});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(run_cubedither({"-palette", gimp, "-raw", image}).out, list.out);
  EXPECT_EQ(run_cubedither({"-palette", hex, "-raw", image}).out, list.out);
  const std::vector<unsigned> codes = unpack(list.out, 16, 8, 4);
  EXPECT_EQ(std::set<unsigned>(codes.begin(), codes.end()), (std::set<unsigned>{1, 3, 6}));
}

TEST(PaletteEntryRun, MalformedEntriesAreOneLineReports) {
  const std::string image = photo(4, 4);
  const std::string hex = temp_path("bad.hex");
  write_file(hex, "#000000\n#ffffff@\n");
  const std::string gimp = temp_path("bad.gpl");
  write_file(gimp, "GIMP Palette\n0 0 0\t@0\n255 255 255\t@1x\n");
  const std::string both = temp_path("twice.hex");
  write_file(both, "#000000@1\nffffff@1\n");
  const struct {
    std::vector<std::string> args;
    std::string report;
  } table[] = {
      {{"-palette", "#fff@", image},
       "palette #fff@: colour 1 of the list has no code (0 to 255) after @: #fff@"},
      {{"-palette", "#000,#fff@x", image},
       "palette #000,#fff@x: colour 2 of the list has no code (0 to 255) after @: #fff@x"},
      {{"-palette", "#000,#fff@300", image},
       "palette #000,#fff@300: colour 2 of the list has a code over 255: #fff@300"},
      {{"-palette", "#000,#fff@256", image},
       "palette #000,#fff@256: colour 2 of the list has a code over 255: #fff@256"},
      {{"-palette", "#000=,#fff", image},
       "palette #000=,#fff: colour 1 of the list has no hex colour after =: #000="},
      {{"-palette", "#000=#ff,#fff", image},
       "palette #000=#ff,#fff: colour 1 of the list has no hex colour after =: #000=#ff"},
      {{"-palette", "#00g=#fff@1", image},
       "palette #00g=#fff@1: colour 1 of the list is not a hex colour: #00g=#fff@1"},
      {{"-palette", "#000@3,#fff@3", image}, "palette #000@3,#fff@3: colours 1 and 2 have the same code 3"},
      {{"-palette", "#000,#fff@0", image}, "palette #000,#fff@0: colours 1 and 2 have the same code 0"},
      {{"-palette", "#000,#000=#fff", image}, "palette #000,#000=#fff: colours 1 and 2 are the same colour"},
      {{"-palette", hex, image}, "palette " + hex + ": line 2: not a code (0 to 255) after @: #ffffff@"},
      {{"-palette", gimp, image},
       "palette " + gimp + ": line 3: not a code (0 to 255) after @: 255 255 255?@1x"},
      {{"-palette", both, image}, "palette " + both + ": colours 1 and 2 have the same code 1"},
      {{"-palette", "#000,#fff@20", "-raw", "-bits", "4", image},
       "-bits 4: 4 bits hold codes 0 to 15, not 20"},
      {{"-palette", "#000@2,#fff", "-raw", "-bits", "1", image}, "-bits 1: 1 bits hold codes 0 to 1, not 2"},
      {{"-palette", "epaper6", "-raw", "-bits", "2", image}, "-bits 2: 2 bits hold codes 0 to 3, not 6"},
      {{"-palette", "#000,#fff@20", "-raw", "-alpha", image}, "-raw writes indexes only: it has no alpha"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    expect_failure(run_cubedither(row.args), "cubedither: " + row.report + "\n");
  }
}

TEST(PaletteEntryRun, TheListingShowsTheCodesAndTheSyntax) {
  const run_result list = run_cubedither({"-palette", "list"});
  ASSERT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("\nepaper6  Spectra 6 e-paper: black, white, yellow, red, blue, green: "
                          "#000000 #ffffff #ffff00 #ff0000 #0000ff@5 #00ff00@6\n"),
            std::string::npos);
  EXPECT_NE(list.out.find("\nepaper7  7-colour (ACeP) e-paper: black, white, green, blue, red, yellow, "
                          "orange: #000000 #ffffff #00ff00 #0000ff #ff0000 #ffff00 #ff8000\n"),
            std::string::npos);
  EXPECT_NE(list.out.find("\nbwr      three-colour e-paper: white, black, red: #ffffff #000000 #ff0000\n"),
            std::string::npos);
  EXPECT_TRUE(list.out.ends_with(
      "\nAn entry of a list or hex file is COLOUR[=OUTPUT][@CODE]: COLOUR is mixed, "
      "OUTPUT written (COLOUR by default), CODE written by -raw and indexed PNG "
      "(its place by default).\n"));
}
