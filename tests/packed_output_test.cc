// Palette outputs of the type their colours need: a PBM for black and
// white, a PGM for greys (PAMs of those tuple types with alpha), and bare
// packed indexes for displays, each the pixels of the PNG output.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "filter/palette/palette_text.h"
#include "tests/run_program.h"
#include "tests/support/decoded_image.h"
#include "tests/support/test_image.h"
#include "tests/test_support.h"

namespace {

std::string photo(std::uint32_t cols, std::uint32_t rows) {
  const std::string path = temp_path("photo-" + std::to_string(cols) + "x" + std::to_string(rows) + ".ppm");
  write_file(path, make_test_image(cols, rows, 255).file());
  return path;
}

// The pixels at maxval 255 (a PBM's 1 is white).
[[maybe_unused]] std::vector<rgb_pixel> at_255(const decoded_image& image) {
  std::vector<rgb_pixel> pixels = image.pixels;
  for (rgb_pixel& p : pixels) {
    p = {p.red * 255 / image.maxval, p.green * 255 / image.maxval, p.blue * 255 / image.maxval};
  }
  return pixels;
}

}  // namespace

TEST(PackedOutput, GreyAndTwoLevelPalettesGiveTheirImageTypes) {
  const std::string image = photo(13, 7);
  const struct {
    const char* palette;
    std::string magic;
    std::uint32_t maxval;
  } table[] = {
      {"bw", "P4\n13 7\n", 1},
      {"#fff,#000", "P4\n13 7\n", 1},
      {"gray4", "P5\n13 7\n255\n", 255},
      {"#000,#777,#fff", "P5\n13 7\n255\n", 255},
      {"#000,#f00", "P6\n13 7\n255\n", 255},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.palette);
    const run_result out = run_cubedither({"-palette", row.palette, image});
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(out.out.substr(0, row.magic.size()), row.magic);
    const decoded_image decoded = decode_image(out.out);
    EXPECT_EQ(decoded.maxval, row.maxval);
#ifdef CUBEDITHER_PNG
    // The same pixels as the PNG of the same run.
    const run_result png = run_cubedither({"-palette", row.palette, "-png", image});
    EXPECT_EQ(at_255(decoded), at_255(decode_image(png.out)));
#endif
  }
  // A PBM row of 13 pixels takes 2 bytes.
  EXPECT_EQ(run_cubedither({"-palette", "bw", image}).out.size(), std::string("P4\n13 7\n").size() + 2 * 7);
  // The cube's output never changes type, greys or not.
  const run_result cube = run_cubedither({"-red", "2", "-green", "2", "-blue", "2", image});
  EXPECT_EQ(cube.out.substr(0, 2), "P6");
}

TEST(PackedOutput, AlphaGivesPamsOfGreyAndOfBlackAndWhite) {
  const std::string pam = temp_path("sprite.pam");
  write_file(pam, "P7\nWIDTH 3\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" +
                      std::string("\0\0\0\0\xff\xff\xff\xff\x10\x10\x10\xff", 12));
  const run_result bw = run_cubedither({"-dim", "0", "-alpha", "-palette", "bw", pam});
  ASSERT_EQ(bw.status, 0);
  EXPECT_EQ(bw.out, "P7\nWIDTH 3\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n" +
                        std::string("\0\0\1\1\0\1", 6));
  const run_result grey = run_cubedither({"-dim", "0", "-alpha", "-palette", "gray4", pam});
  ASSERT_EQ(grey.status, 0);
  EXPECT_EQ(grey.out, "P7\nWIDTH 3\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n" +
                          std::string("\0\0\xff\xff\0\xff", 6));
}

// Indexes packed most significant bit first, each row padded to a byte:
// 7 colours take 4 bits, so a row of W pixels takes ceil(W / 2) bytes; the
// indexes are those of the palette as given.
TEST(PackedOutput, RawIndexesArePackedAndMapToTheImage) {
  const std::uint32_t cols = 13, rows = 5;
  const std::string image = photo(cols, rows);
  const std::vector<rgb_pixel>& epaper7 = find_named_palette("epaper7")->colors;
  const run_result raw = run_cubedither({"-palette", "epaper7", "-raw", image});
  ASSERT_EQ(raw.status, 0);
  ASSERT_EQ(raw.out.size(), (cols + 1) / 2 * rows);
  const decoded_image colours = decode_image(run_cubedither({"-palette", "epaper7", image}).out);
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) {
      const auto byte = static_cast<unsigned char>(raw.out[r * ((cols + 1) / 2) + c / 2]);
      const unsigned index = c % 2 == 0 ? byte >> 4 : byte & 0xf;
      ASSERT_LT(index, 7u);
      EXPECT_EQ(epaper7[index], colours.pixels[r * cols + c]) << r << " " << c;
    }
    if (cols % 2 == 1) {
      EXPECT_EQ(raw.out[r * ((cols + 1) / 2) + cols / 2] & 0xf, 0);
    }
  }
  // Other widths of index, asked for or the least that holds them.
  EXPECT_EQ(run_cubedither({"-palette", "bw", "-raw", image}).out.size(), 2u * rows);
  EXPECT_EQ(run_cubedither({"-palette", "bw", "-raw", "-bits", "8", image}).out.size(), cols * rows);
  EXPECT_EQ(run_cubedither({"-palette", "gray4", "-raw", image}).out.size(), 4u * rows);
  EXPECT_EQ(run_cubedither({"-raw", image}).out.size(), cols * rows);  // the cube's 225
}

TEST(PackedOutput, RawFaultsAfterTheInputsAndNothingWritten) {
  const std::string image = photo(4, 4);
  const std::string cut = temp_path("cut.ppm");
  write_file(cut, make_test_image(4, 4, 255).file().substr(0, 30));
  const struct {
    std::vector<std::string> args;
    std::string report;
  } table[] = {
      {{"-raw", "-palette", "epaper7", "-bits", "2", image}, "-bits 2: 2 bits hold 4 colours, not 7"},
      {{"-raw", "-bits", "3", image}, "-bits 3: an index takes 1, 2, 4 or 8 bits"},
      {{"-raw", "-red", "17", image}, "-raw: 765 colours do not fit in 8 bits"},
      {{"-raw", "-red", "300", "-green", "300", "-blue", "2", image}, "-raw: 180000 colours do not fit in 8 bits"},
      {{"-raw", "-alpha", image}, "-raw writes indexes only: it has no alpha"},
      {{"-raw", "-bits", "3", cut}, "unexpected end of file in the image data, at row 2 of 4"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    expect_failure(run_cubedither(row.args), "cubedither: " + row.report + "\n");
  }
}

// -fullscale writes PNM and PAM at maxval 255 (65535 above 255), samples
// scaled as -png scales them, for readers that ignore the maxval.
TEST(PackedOutput, FullScaleSamplesAreThePngsSamples) {
  const std::string image = photo(11, 6);
  const struct {
    std::vector<std::string> args;
    std::string header;
  } table[] = {
      {{}, "P6\n11 6\n255\n"},
      {{"-red", "2", "-green", "2", "-blue", "2"}, "P6\n11 6\n255\n"},
      {{"-red", "300", "-green", "300", "-blue", "2"}, "P6\n11 6\n255\n"},
      {{"-red", "300", "-green", "300", "-blue", "2", "-maxval", "1000"}, "P6\n11 6\n65535\n"},
      {{"-red", "17", "-green", "17", "-blue", "17", "-maxval", "1000"}, "P6\n11 6\n255\n"},
      {{"-palette", "#000,#777,#fff"}, "P5\n11 6\n255\n"},
      {{"-palette", "bw"}, "P4\n11 6\n"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    std::vector<std::string> args = row.args;
    args.insert(args.begin(), "-fullscale");
    args.push_back(image);
    const run_result full = run_cubedither(args);
    ASSERT_EQ(full.status, 0);
    EXPECT_EQ(full.out.substr(0, row.header.size()), row.header);
#ifdef CUBEDITHER_PNG
    args.insert(args.begin(), "-png");
    const decoded_image png = decode_image(run_cubedither(args).out);
    const decoded_image pnm = decode_image(full.out);
    if (pnm.maxval != 1) {
      EXPECT_EQ(pnm.maxval, png.maxval);
      EXPECT_EQ(pnm.pixels, png.pixels);
    }
#endif
  }
  // A maxval of 255 already is left as it is; "-f" is the shortest spelling.
  EXPECT_EQ(run_cubedither({"-f", "-red", "256", "-dim", "0", image}).out,
            run_cubedither({"-red", "256", "-dim", "0", image}).out);
}

// -gray N: N greys from the luminance, at the maxval a cube of N shades a
// channel would have, written as a PGM (a PBM for two).
TEST(PackedOutput, GrayDithersTheLuminanceToNGreys) {
  const std::string image = photo(9, 4);
  const struct {
    std::vector<std::string> args;
    std::string header;
  } table[] = {
      {{"-gray", "2"}, "P4\n9 4\n"},
      {{"-gra", "16"}, "P5\n9 4\n15\n"},
      {{"-gray", "300"}, "P5\n9 4\n255\n"},
      {{"-gray", "1024", "-maxval", "1023"}, "P5\n9 4\n1023\n"},
      {{"-gray", "4", "-fullscale"}, "P5\n9 4\n255\n"},
      {{"-gray", "4", "-linear", "-bluenoise", "-dim", "3"}, "P5\n9 4\n3\n"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    std::vector<std::string> args = row.args;
    args.push_back(image);
    const run_result result = run_cubedither(args);
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.substr(0, row.header.size()), row.header);
    EXPECT_NO_THROW(decode_image(result.out));
  }
  // The same greys as a palette of them: both mix in linear light unless
  // -nolinear says otherwise, and -linear changes neither.
  EXPECT_EQ(run_cubedither({"-gray", "2", image}).out, run_cubedither({"-palette", "bw", image}).out);
  EXPECT_EQ(run_cubedither({"-gray", "2", "-linear", image}).out,
            run_cubedither({"-palette", "bw", image}).out);
  EXPECT_EQ(run_cubedither({"-gray", "2", "-nolinear", image}).out,
            run_cubedither({"-palette", "bw", "-nolinear", image}).out);
  // Four greys at maxval 3 against gray4's at 255: the same indexes.
  EXPECT_EQ(run_cubedither({"-gray", "4", "-raw", image}).out,
            run_cubedither({"-palette", "gray4", "-raw", image}).out);
  EXPECT_NE(run_cubedither({"-gray", "4", "-raw", image}).out,
            run_cubedither({"-gray", "4", "-raw", "-nolinear", image}).out);
  const std::string cut = temp_path("cut-gray.ppm");
  write_file(cut, make_test_image(4, 4, 255).file().substr(0, 30));
  const struct {
    std::vector<std::string> args;
    std::string report;
  } faults[] = {
      {{"-gray", "1", image}, "too few shades for grey, minimum of 2"},
      {{"-gray", "0", image}, "too few shades for grey, minimum of 2"},
      {{"-gray", "65537", image}, "too many shades for grey, maximum of 65536"},
      {{"-gray", "1", cut}, "unexpected end of file in the image data, at row 2 of 4"},
      {{"-gray", "4", "-palette", "bw", image}, "-gray and -palette: the output can be only one of them"},
  };
  for (const auto& row : faults) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    expect_failure(run_cubedither(row.args), "cubedither: " + row.report + "\n");
  }
}

// -gray mixes its greys as light, as palettes do: a flat 20% grey (sRGB
// 51) is 3.3% of white's light, so 8 of a 16 × 16 matrix's 256 thresholds
// give white, against 51 (20%) with -nolinear, which mixes the samples.
// Between the greys 0 and 1 of 5 (sRGB 25%, 5.1% of the light) it takes
// grey 1 at 167 of 256 places, and at 205 with -nolinear.
TEST(PackedOutput, GrayMixesInLinearLightUnlessNolinear) {
  const std::string flat = temp_path("flat-51.pgm");
  write_file(flat, "P5 16 16 255\n" + std::string(256, '\x33'));
  const auto white_dots = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"-gray", "2", "-raw", flat});
    const run_result run = run_cubedither(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.size(), 32u);
    std::size_t dots = 0;
    for (unsigned char byte : run.out) dots += static_cast<std::size_t>(std::popcount(byte));
    return dots;
  };
  EXPECT_EQ(white_dots({}), 8u);
  EXPECT_EQ(white_dots({"-linear"}), 8u);
  EXPECT_EQ(white_dots({"-nolinear"}), 51u);
  const auto grey_ones = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"-gray", "5", flat});
    const std::string out = run_cubedither(args).out;
    const std::string header = "P5\n16 16\n4\n";
    EXPECT_EQ(out.substr(0, header.size()), header);
    EXPECT_EQ(out.size(), header.size() + 256);
    return std::count(out.begin() + static_cast<std::ptrdiff_t>(header.size()), out.end(), '\1');
  };
  EXPECT_EQ(grey_ones({}), 167);
  EXPECT_EQ(grey_ones({"-nolinear"}), 205);
}

// Across the writer's blocks: the indexes of 256 greys in order are their
// own samples, so the raw output is the PGM's raster.
TEST(PackedOutput, LargeImagesGoThroughInBlocks) {
  const std::string image = photo(700, 500);
  const run_result pgm = run_cubedither({"-gray", "256", image});
  const run_result raw = run_cubedither({"-gray", "256", "-raw", image});
  ASSERT_EQ(pgm.status, 0);
  ASSERT_EQ(raw.status, 0);
  const std::string header = "P5\n700 500\n255\n";
  ASSERT_EQ(pgm.out.substr(0, header.size()), header);
  EXPECT_EQ(pgm.out.substr(header.size()), raw.out);
  EXPECT_EQ(raw.out.size(), 700u * 500u);
}
