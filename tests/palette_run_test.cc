// The binary with -palette: every pixel one of the palette's colours at
// its maxval, position-stable output, and the palette's faults in the
// order of the run.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/decoded_image.h"
#include "tests/support/test_image.h"

namespace {

// A directory, passed below as a palette so that opening it fails with "Is a directory".
const std::string data = TEST_DATA_DIR;

// Writes the bytes to a temporary path and returns that path; it is also used for images, such as
// the cut one below.
std::string palette_file(const std::string& name, const std::string& bytes) {
  const std::string path = temp_path(name);
  write_file(path, bytes);
  return path;
}

// A photo-like test image's file.
std::string image_file(std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval = 255) {
  // The name depends only on cols and rows, so two calls with the same size but another maxval
  // write the same path.
  const std::string path =
      temp_path("image-" + std::to_string(cols) + "x" + std::to_string(rows) + ".ppm");
  write_file(path, make_test_image(cols, rows, maxval).file());
  return path;
}

using color = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;

// The distinct colours of a decoded image, so a run's output can be compared with a palette as a
// set.
std::set<color> colors_of(const decoded_image& image) {
  std::set<color> colors;
  for (const rgb_pixel& p : image.pixels) colors.insert({p.red, p.green, p.blue});
  return colors;
}

}  // namespace

TEST(PaletteRun, EveryPixelIsAPaletteColourAtThePalettesMaxval) {
  struct row {
    const char* name;
    std::string palette;
    std::uint32_t maxval;
    std::set<color> colors;
  };
  // The rows are a 6-colour PPM at maxval 15, a 4-level PGM at maxval 3, and a PBM whose "0 1"
  // gives white and then black. The last is a 16-bit PAM whose big-endian bytes give (0x1234, 0,
  // 0xffff) and (0, 0xffff, 0x8000).
  const row table[] = {
      {"a 6-colour PPM", "P3\n3 2\n15\n0 0 0  15 15 15  15 0 0\n0 15 0  0 0 15  15 15 0\n", 15,
       {{0, 0, 0}, {15, 15, 15}, {15, 0, 0}, {0, 15, 0}, {0, 0, 15}, {15, 15, 0}}},
      {"a grey ramp", "P2\n4 1\n3\n0 1 2 3\n", 3, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
      {"black and white", "P1\n2 1\n0 1\n", 1, {{0, 0, 0}, {1, 1, 1}}},
      {"a 16-bit PAM",
       "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 65535\nTUPLTYPE RGB\nENDHDR\n" +
           std::string("\x12\x34\0\0\xff\xff\0\0\xff\xff\x80\x00", 12),
       65535, {{0x1234, 0, 0xffff}, {0, 0xffff, 0x8000}}},
  };
  const std::string image = image_file(64, 48);
  for (const row& t : table) {
    SCOPED_TRACE(t.name);
    const std::string palette = palette_file("palette.pnm", t.palette);
    // Each set of options must keep every pixel a palette colour; only the run with no extra
    // options is also required to use every colour.
    for (const std::vector<std::string>& more : std::vector<std::vector<std::string>>{
             {}, {"-linear"}, {"-bluenoise", "-dim", "3"}, {"-dim", "0"}, {"-dim", "6"}}) {
      std::vector<std::string> args = {"-palette", palette};
      args.insert(args.end(), more.begin(), more.end());
      args.push_back(image);
      const run_result result = run_cubedither(args);
      ASSERT_EQ(result.status, 0) << result.err;
      const decoded_image out = decode_image(result.out);
      // The output takes the palette's maxval, not the image's 255.
      EXPECT_EQ(out.maxval, t.maxval);
      const std::set<color> used = colors_of(out);
      for (const color& c : used) EXPECT_TRUE(t.colors.count(c)) << std::get<0>(c);
      // A photo-like image over the whole gamut uses every colour.
      if (more.empty()) {
        EXPECT_EQ(used, t.colors);
      }
    }
  }
}

TEST(PaletteRun, ThePartOfAnImageRightOfAChangeStaysTheSame) {
  // Columns count from the right edge, and nothing carries from pixel to
  // pixel: replacing the left half leaves the right half as it was.
  const std::uint32_t cols = 90, rows = 40;
  test_image image = make_test_image(cols, rows, 255);
  test_image changed = image;
  for (std::uint32_t r = 0; r < rows; ++r) {
    // Only the left 45 columns are changed, to colours that vary by row (r * 6, up to 234) and by
    // column (255 - c).
    for (std::uint32_t c = 0; c < cols / 2; ++c) changed.pixels[r * cols + c] = {r * 6, 255 - c, 77};
  }
  // A 16-colour palette taken from a 4 x 4 test image.
  const std::string palette =
      palette_file("sixteen.ppm", make_test_image(4, 4, 255).file());
  for (const std::vector<std::string>& more : std::vector<std::vector<std::string>>{
           {}, {"-linear", "-dim", "5"}, {"-bluenoise"}}) {
    std::vector<std::string> args = {"-palette", palette};
    args.insert(args.end(), more.begin(), more.end());
    // The images are given as standard input, with no file named in args.
    run_options first, second;
    first.input = image.file();
    second.input = changed.file();
    const decoded_image a = decode_image(run_cubedither(args, first).out);
    const decoded_image b = decode_image(run_cubedither(args, second).out);
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    std::size_t differ_left = 0;
    for (std::uint32_t r = 0; r < rows; ++r) {
      for (std::uint32_t c = 0; c < cols; ++c) {
        const rgb_pixel& p = a.pixels[r * cols + c];
        const rgb_pixel& q = b.pixels[r * cols + c];
        const bool same = p.red == q.red && p.green == q.green && p.blue == q.blue;
        // Every pixel right of the change must match exactly.
        if (c >= cols / 2) {
          ASSERT_TRUE(same) << r << " " << c;
        } else if (!same) {
          ++differ_left;
        }
      }
    }
    // The left half must differ somewhere, or the check on the right half would prove nothing.
    EXPECT_GT(differ_left, 0u);
  }
}

TEST(PaletteRun, APaletteFromStandardInputForANamedImage) {
  const std::string image = image_file(16, 16);
  const std::string palette = palette_file("three.ppm", "P3\n3 1\n255\n0 0 0  255 0 0  0 0 255\n");
  run_options piped;
  piped.input = "P3\n3 1\n255\n0 0 0  255 0 0  0 0 255\n";
  // With "-" the palette is read from standard input and the image from its file; the bytes must
  // equal those of the same palette read from a file.
  const run_result from_pipe = run_cubedither({"-palette", "-", image}, piped);
  ASSERT_EQ(from_pipe.status, 0) << from_pipe.err;
  EXPECT_EQ(from_pipe.out, run_cubedither({"-palette", palette, image}).out);
}

TEST(PaletteRun, TheCubesSettingsAreNotUsed) {
  const std::string palette = palette_file("two.pbm", "P1\n2 1\n0 1\n");
  const std::string image = image_file(16, 16);
  const run_result plain = run_cubedither({"-palette", palette, image});
  ASSERT_EQ(plain.status, 0);
  // -red, -green and -maxval, even -maxval 0, change nothing under a palette, and -pa is taken as
  // -palette.
  EXPECT_EQ(run_cubedither({"-red", "1", "-green", "0", "-maxval", "0", "-pa", palette, image}).out,
            plain.out);
}

TEST(PaletteRun, AlphaPngAndTheListing) {
  const std::string palette = palette_file("four.pgm", "P2\n4 1\n255\n0 85 170 255\n");
  const std::string image = image_file(20, 10);
  // The listing comes before the image, as with the cube.
  const run_result listed = run_cubedither({"-palette", palette, "-dim", "1", "-debug", image});
  EXPECT_EQ(listed.status, 0);
  // -dim 1 gives a 2 x 2 matrix, written one row to a line, each value right-aligned in four
  // places and followed by a space.
  EXPECT_EQ(listed.err, "   0    2 \n   3    1 \n");
  // Alpha is kept as for the cube: an opaque image gives an opaque mask.
  const run_result alpha = run_cubedither({"-palette", palette, "-alpha", image});
  ASSERT_EQ(alpha.status, 0);
  const decoded_image kept = decode_image(alpha.out);
  // With -alpha the output carries an alpha channel, and an opaque image gives only alpha 255.
  EXPECT_TRUE(kept.alpha);
  EXPECT_EQ(std::set<std::uint32_t>(kept.alphas.begin(), kept.alphas.end()),
            std::set<std::uint32_t>{255});
#ifdef CUBEDITHER_PNG
  // Four colours make a 2-bit indexed PNG in the palette's order; the
  // four levels of 2 bits in order, a 2-bit grey PNG.
  const run_result grey = run_cubedither({"-palette", palette, "-png", image});
  ASSERT_EQ(grey.status, 0);
  // 0, 85, 170, 255 are the four 2-bit levels 0 to 3 scaled by 85 (255 / 3), in order, so the PNG
  // can be 2-bit grey with no PLTE.
  EXPECT_EQ(png_bit_depth(grey.out), 2u);
  EXPECT_EQ(png_color_type(grey.out), 0u);  // grey
  EXPECT_EQ(grey.out.find("PLTE"), std::string::npos);
  EXPECT_EQ(colors_of(decode_image(grey.out)), colors_of(decode_image(
      run_cubedither({"-palette", palette, image}).out)));
  // The same levels in reverse no longer match grey levels 0 to 3, so the PNG must be indexed.
  const std::string reversed = palette_file("four-reversed.pgm", "P2\n4 1\n255\n255 170 85 0\n");
  const run_result png = run_cubedither({"-palette", reversed, "-png", image});
  ASSERT_EQ(png.status, 0);
  EXPECT_EQ(png_bit_depth(png.out), 2u);
  EXPECT_EQ(png_color_type(png.out), 3u);  // indexed
  const std::size_t plte = png.out.find("PLTE");
  ASSERT_NE(plte, std::string::npos);
  // The four bytes after "PLTE" start the palette data, in the palette's order: ff, aa (170), 55
  // (85), 00.
  EXPECT_EQ(png.out.substr(plte + 4, 12),
            std::string("\xff\xff\xff\xaa\xaa\xaa\x55\x55\x55\0\0\0", 12));
  EXPECT_EQ(colors_of(decode_image(png.out)), colors_of(decode_image(
      run_cubedither({"-palette", reversed, image}).out)));
#endif
}

TEST(PaletteRun, PaletteFaultsAreReportedAfterTheOptionsBeforeTheImage) {
  const std::string image = image_file(8, 8);
  const std::string empty = palette_file("empty.ppm", "");
  const std::string junk = palette_file("junk.ppm", "GIF89a");
  // 257 x 256 = 65792 pixels, each i written as its low, middle and high byte, so all are
  // distinct.
  std::string many = "P6\n257 256\n255\n";  // 65792 colours
  for (std::uint32_t i = 0; i < 257 * 256; ++i) {
    many += static_cast<char>(i & 0xff);
    many += static_cast<char>(i >> 8 & 0xff);
    many += static_cast<char>(i >> 16);
  }
  const std::string too_many = palette_file("many.ppm", many);
  std::string truncated = make_test_image(8, 8, 255).file();
  // Cutting 5 bytes shortens the last row, so the fault is reported at row 8 of 8.
  truncated.resize(truncated.size() - 5);
  const std::string cut_image = palette_file("cut.ppm", truncated);
  const std::string usage =
      "usage: cubedither [-dim <num>] [-red <num>] [-green <num>] [-blue <num>] [ppmfile]\n";
  struct row {
    std::vector<std::string> args;
    std::string report;
  };
  // A palette fault comes after the options and the opening of the image but before any image data
  // is read. The last rows show that the image's own faults come before the matrix's -dim fault.
  const row table[] = {
      {{"-palette", "/no/such/palette", image},
       "cubedither: palette /no/such/palette: cannot open /no/such/palette: No such file or "
       "directory\n"},
      {{"-palette", data, image},
       "cubedither: palette " + data + ": cannot open " + data + ": Is a directory\n"},
      {{"-palette", empty, image},
       "cubedither: palette " + empty + ": the input is empty: no image to read\n"},
      {{"-palette", junk, image},
       "cubedither: palette " + junk + ": GIF: this build reads no GIF images\n"},
      {{"-palette", too_many, image},
       "cubedither: palette " + too_many + ": more than 65536 colours\n"},
      // Before the image is read, whatever its faults...
      {{"-palette", empty, cut_image},
       "cubedither: palette " + empty + ": the input is empty: no image to read\n"},
      // ... after the options and the opening of the image.
      {{"-palette", empty, "/no/such/image"},
       "cubedither: cannot open /no/such/image: No such file or directory\n"},
      {{"-palette", empty, image, "surplus"}, usage},
      {{"-palette", "-"},
       "cubedither: palette -: standard input cannot give both the palette and the image\n"},
      {{"-palette", "-", "-"},
       "cubedither: palette -: standard input cannot give both the palette and the image\n"},
      {{"-palette"}, usage},
      {{"-p", empty, image}, usage},
      // The matrix's faults come after the image's, as with the cube.
      {{"-palette", image, "-dim", "16", cut_image},
       "cubedither: unexpected end of file in the image data, at row 8 of 8\n"},
      {{"-palette", image, "-dim", "16", image},
       "cubedither: Dithering matrix power 16 is too large.  Must be <= 15\n"},
  };
  for (const row& t : table) {
    SCOPED_TRACE(testing::PrintToString(t.args));
    // expect_failure compares the whole report, so its wording and final newline both matter.
    expect_failure(run_cubedither(t.args), t.report);
  }
}

// A palette by name, as a list, a GIMP palette or a file of hex colours
// gives the bytes of the same colours as a palette image, in the order
// given; a file of that name always wins over a name or a list.
TEST(PaletteRun, NamesListsAndTextFilesAreTheSameColoursAsAPaletteImage) {
  const std::string image = image_file(23, 17);
  // The PPM header is on one line with spaces between its fields.
  const std::string ppm = palette_file("four.ppm", "P3 4 1 255  0 0 0  255 255 255  255 0 0  0 0 255\n");
  const std::string gpl = palette_file(
      "four.gpl", "GIMP Palette\nName: four\nColumns: 4\n#\n  0   0   0\tblack\n255 255 255\twhite\n"
                  "255   0   0\tred\n  0   0 255\tblue\n");
  const std::string hex = palette_file("four.hex", "000000\nFFFFFF\nff0000\n0000ff\n");
  const std::string expected = run_cubedither({"-palette", ppm, image}).out;
  ASSERT_FALSE(expected.empty());
  // The list mixes #rrggbb, #rgb, a bare hex colour and a leading space; all must give the same
  // bytes as the PPM, with nothing on standard error.
  for (const std::string& palette : {gpl, hex, std::string("#000000,#fff,ff0000, #00f")}) {
    SCOPED_TRACE(palette);
    const run_result result = run_cubedither({"-palette", palette, image});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, expected);
  }
  // A repeated colour keeps its first place.
  EXPECT_EQ(run_cubedither({"-palette", "#000,#fff,#000,ff0000,#00f", image}).out, expected);
  // "P2 2 1 255 0 255" is black then white at maxval 255, the colours of the name "bw".
  const std::string bw_ppm = palette_file("bw.ppm", "P2 2 1 255 0 255\n");
  EXPECT_EQ(run_cubedither({"-palette", "bw", image}).out,
            run_cubedither({"-palette", bw_ppm, image}).out);
  EXPECT_EQ(run_cubedither({"-palette", "#000,#fff", image}).out,
            run_cubedither({"-palette", "bw", image}).out);
  // In a folder holding a file named "bw", the file is the palette.
  const run_result own =
      run_shell("cd \"$(dirname '" + ppm + "')\" && cp four.ppm bw && \"$CUBEDITHER\" -palette bw '" +
                image + "'");
  EXPECT_EQ(own.out, expected);
}

TEST(PaletteRun, ThePaletteListAndTheFaultsOfTextPalettes) {
  const run_result list = run_cubedither({"-palette", "list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.err, "");
  EXPECT_EQ(list.out.substr(0, list.out.find('\n')), "bw       black and white: #000000 #ffffff");
  // Each name is matched after a newline and before a space, so it must start a line of the
  // listing as a whole word.
  for (const char* name : {"gray4 ", "gray16 ", "epaper6 ", "epaper7 ", "cga16 ", "pico8 ", "web216 "}) {
    EXPECT_NE(list.out.find(std::string("\n") + name), std::string::npos) << name;
  }
  const std::string image = image_file(8, 8);
  const std::string bad_hex = palette_file("bad.hex", "#000000\n\n#12345z\n");
  const std::string bad_gpl = palette_file("bad.gpl", "GIMP Palette\n0 0 0 black\n1 2\n");
  const struct {
    std::string palette;
    std::string report;
  } table[] = {
      {bad_hex, "palette " + bad_hex + ": line 3: not a hex colour: #12345z"},
      {bad_gpl, "palette " + bad_gpl + ": line 3: not three numbers: 1 2"},
      {"#000,#ggg", "palette #000,#ggg: colour 2 of the list is not a hex colour: #ggg"},
      {"nosuchname", "palette nosuchname: cannot open nosuchname: No such file or directory"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.palette);
    expect_failure(run_cubedither({"-palette", row.palette, image}), "cubedither: " + row.report + "\n");
  }
}

// A pixel that is a palette colour stays that colour, whatever its place;
// a palette's dots mix in linear light unless -nolinear is given.
TEST(PaletteRun, PaletteColoursStayAndLightIsTheDefault) {
  const std::string palette = palette_file(
      "mixed.ppm", "P3 6 1 255  0 0 0  255 255 255  200 30 40  40 180 60  30 60 200  128 128 128\n");
  std::string pixels;
  // Pixel i takes colour (i * 7 + i / 32) % 6 of the palette. For example i = 0 gives black, i = 1
  // gives white, and i = 32 gives (224 + 1) % 6 = 3, the green (40, 180, 60).
  const unsigned char colours[6][3] = {{0, 0, 0},    {255, 255, 255}, {200, 30, 40},
                                       {40, 180, 60}, {30, 60, 200},  {128, 128, 128}};
  for (int i = 0; i < 32 * 16; ++i) {
    for (unsigned char s : colours[(i * 7 + i / 32) % 6]) pixels += static_cast<char>(s);
  }
  const std::string image = palette_file("of-the-palette.ppm", "P6\n32 16\n255\n" + pixels);
  for (const char* setting : {"-linear", "-nolinear"}) {
    SCOPED_TRACE(setting);
    // Under either setting, an image made only of palette colours comes back byte for byte.
    EXPECT_EQ(run_cubedither({"-palette", palette, setting, image}).out,
              "P6\n32 16\n255\n" + pixels);
  }
  const std::string photo = image_file(40, 30);
  // With no setting the photo must match -linear and differ from -nolinear, which shows that
  // linear light is the default.
  EXPECT_EQ(run_cubedither({"-palette", palette, photo}).out,
            run_cubedither({"-palette", palette, "-linear", photo}).out);
  EXPECT_NE(run_cubedither({"-palette", palette, photo}).out,
            run_cubedither({"-palette", palette, "-nolinear", photo}).out);
}
