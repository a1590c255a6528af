// The binary's -bmp output: whole files for small images, the pixels of
// the -png run as ImageMagick reads them, the 1-bit 800 × 480 layout a
// panel's firmware reads at fixed offsets, and the settings it refuses.
// Also the grey PNG that evenly spaced greys give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/decoded_image.h"
#include "tests/support/test_image.h"

namespace {

// Writes `bytes` to a temporary file and returns its path.
std::string fixture(const std::string& name, const std::string& bytes) {
  const std::string path = temp_path(name);
  write_file(path, bytes);
  return path;
}

// The size is part of the name, so photos of different sizes do not overwrite one another.
std::string photo(std::uint32_t cols, std::uint32_t rows) {
  return fixture("photo-" + std::to_string(cols) + "x" + std::to_string(rows) + ".ppm",
                 make_test_image(cols, rows, 255).file());
}

// A 32-bit field written low byte first, as BMP headers store them.
std::string le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// The 14-byte file header and 40-byte info header of an uncompressed BMP.
std::string bmp_headers(std::uint32_t cols, std::uint32_t rows, unsigned bits, std::uint32_t colors,
                        std::uint32_t image_bytes) {
  // Pixel data follow the 54 header bytes and 4 bytes for each colour entry. For example, 2
  // colours give offset 62, and with 8 image bytes a file size of 70. The info header then holds
  // its size 40, the width, the height, one plane, the bit count, compression 0, the image size,
  // two zero resolutions, the colour count and 0 important colours.
  const std::uint32_t offset = 54 + 4 * colors;
  return "BM" + le32(offset + image_bytes) + le32(0) + le32(offset) + le32(40) + le32(cols) +
         le32(rows) + std::string("\1\0", 2) + std::string{static_cast<char>(bits), '\0'} + le32(0) +
         le32(image_bytes) + le32(0) + le32(0) + le32(colors) + le32(0);
}

// ImageMagick is looked for only at this path, and the tests that need it skip when it is not
// there.
bool have_imagemagick() { return access("/usr/bin/convert", X_OK) == 0; }

// The pixels of an image file as ImageMagick reads them, 8 bits an RGB
// sample.
std::string magick_rgb(const std::string& path) {
  // The path is quoted for the shell. -depth 8 rgb:- writes the raw 8-bit RGB samples to standard
  // output.
  const run_result out = run_shell("/usr/bin/convert '" + path + "' -depth 8 rgb:-");
  EXPECT_EQ(out.status, 0) << out.err;
  return out.out;
}

}  // namespace

TEST(BmpOutput, SmallImagesGiveTheWholeFile) {
  // Top row first in the input; the file's first row is the last.
  const std::string grey = fixture("bmp-grey.pgm", std::string("P5\n3 2\n255\n\0\xff\0\xff\xff\xff", 17));
  const std::string colours = fixture("bmp-colours.ppm", std::string("P6\n3 1\n255\n\0\0\0\xff\0\0\0\xff\0", 20));
  const std::string red_blue = fixture("bmp-red-blue.ppm", std::string("P6\n2 1\n255\n\xff\0\0\0\0\xff", 17));
  // The image byte counts follow from rows padded to 4 bytes. Three 1-bit pixels fill 1 byte,
  // padded to 4, so two rows make 8. Three 4-bit pixels fill 2 bytes, padded to 4. Two 24-bit
  // pixels take 6 bytes, padded to 8.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string file;
  } table[] = {
      {"1 bit: black 0, white 1, rows padded to 4 bytes",
       {"-dim", "0", "-palette", "bw", "-bmp", grey},
       bmp_headers(3, 2, 1, 2, 8) + std::string("\0\0\0\0\xff\xff\xff\0", 8) +
           std::string("\xe0\0\0\0\x40\0\0\0", 8)},
      {"1 bit, the palette's order kept",
       {"-dim", "0", "-palette", "#fff,#000", "-bmp", grey},
       bmp_headers(3, 2, 1, 2, 8) + std::string("\xff\xff\xff\0\0\0\0\0", 8) +
           std::string("\0\0\0\0\xa0\0\0\0", 8)},
      {"4 bits for 3 colours, entries B, G, R, 0",
       {"-dim", "0", "-palette", "#000,#f00,#0f0", "-bmp", colours},
       bmp_headers(3, 1, 4, 3, 4) + std::string("\0\0\0\0\0\0\xff\0\0\xff\0\0", 12) +
           std::string("\x01\x20\0\0", 4)},
      {"24 bits for colours beyond 16 bits of indexes",
       {"-dim", "0", "-red", "60", "-green", "60", "-blue", "60", "-bmp", red_blue},
       bmp_headers(2, 1, 24, 0, 8) + std::string("\0\0\xff\xff\0\0\0\0", 8)},
      {"24 bits for a palette of more than 256 colours, from standard input",
       {"-dim", "0", "-red", "7", "-green", "7", "-blue", "7", "-bmp"},
       bmp_headers(2, 1, 24, 0, 8) + std::string("\0\0\xff\xff\0\0\0\0", 8)},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    run_options options;
    // A row whose arguments end with -bmp names no file, so red_blue is fed on standard input.
    if (row.args.back() == "-bmp") options.input = read_file(red_blue);
    const run_result out = run_cubedither(row.args, options);
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.err, "");
    EXPECT_EQ(out.out, row.file);
  }
}

// Only the first 62 bytes, the headers and the two-entry colour table, and the total size are
// pinned. The pixel bytes are not compared.
TEST(BmpOutput, TwoColours800By480AreTheLayoutPanelFirmwareReads) {
  const run_result out = run_cubedither({"-palette", "bw", "-bmp", photo(800, 480)});
  ASSERT_EQ(out.status, 0) << out.err;
  // Pixels at 62: 14 + 40 + two entries; 100-byte rows need no padding.
  ASSERT_EQ(out.out.size(), 48062u);
  EXPECT_EQ(out.out.substr(0, 62),
            bmp_headers(800, 480, 1, 2, 48000) + std::string("\0\0\0\0\xff\xff\xff\0", 8));
}

// For each setting, the BMP and PNG runs of one photo must decode under ImageMagick to the same 61
// x 37 RGB pixels. The BMP's bit count, the byte at offset 28 after the 14-byte file header and 14
// bytes of the info header, must be the expected depth.
TEST(BmpOutput, ImageMagickReadsThePixelsOfThePng) {
#ifndef CUBEDITHER_PNG
  GTEST_SKIP() << "this build writes no PNG";
#endif
  if (!have_imagemagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string image = photo(61, 37);
  const struct {
    std::vector<std::string> args;
    unsigned bits;
  } table[] = {
      {{"-palette", "bw"}, 1},
      {{"-gray", "16"}, 4},
      {{"-palette", "epaper7", "-linear"}, 4},
      {{"-gray", "256"}, 8},
      {{}, 8},  // the cube's 225 colours
      {{"-red", "7", "-green", "7", "-blue", "7"}, 24},
      {{"-red", "60", "-green", "60", "-blue", "60", "-bluenoise"}, 24},
      {{"-gray", "16", "-hold", "0"}, 4},  // read twice: the output is not held
      {{"-red", "60", "-green", "60", "-blue", "60", "-hold", "0"}, 24},
      {{"-gray", "5", "-threads", "3"}, 4},
  };
  for (const auto& row : table) {
    std::vector<std::string> args = row.args;
    SCOPED_TRACE(testing::PrintToString(args));
    args.push_back(image);
    std::vector<std::string> bmp_args = args, png_args = args;
    // The output flag goes first, so the settings and the input follow it unchanged.
    bmp_args.insert(bmp_args.begin(), "-bmp");
    png_args.insert(png_args.begin(), "-png");
    const run_result bmp = run_cubedither(bmp_args);
    const run_result png = run_cubedither(png_args);
    ASSERT_EQ(bmp.status, 0) << bmp.err;
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(static_cast<unsigned char>(bmp.out.at(28)), row.bits);
    const std::string bmp_file = temp_path("read-back.bmp"), png_file = temp_path("read-back.png");
    write_file(bmp_file, bmp.out);
    write_file(png_file, png.out);
    const std::string pixels = magick_rgb(bmp_file);
    EXPECT_EQ(pixels.size(), 61u * 37 * 3);
    // EXPECT_TRUE keeps the pixel bytes out of the failure message.
    EXPECT_TRUE(pixels == magick_rgb(png_file));
  }
  // From a pipe, the same file.
  run_options piped;
  piped.input = read_file(image);
  EXPECT_EQ(run_cubedither({"-gray", "16", "-bmp"}, piped).out, run_cubedither({"-gray", "16", "-bmp", image}).out);
}

// Each row is a combination the BMP output refuses, and its report must be that exact line. "-bm"
// gives the same report as -bmp. With -raw, -bmp and -alpha together, the output clash is reported
// rather than the alpha one.
TEST(BmpOutput, SettingsItCannotTakeAreOneLineReports) {
  const std::string image = photo(5, 3);
  const struct {
    std::vector<std::string> args;
    std::string report;
    bool png;  // reported only where the build writes PNG
  } table[] = {
      {{"-bmp", "-png"}, "cubedither: -bmp and -png: the output can be only one of them\n", true},
      {{"-png", "-bm"}, "cubedither: -bmp and -png: the output can be only one of them\n", true},
      {{"-bmp", "-raw"}, "cubedither: -bmp and -raw: the output can be only one of them\n", false},
      {{"-raw", "-bmp", "-alpha"}, "cubedither: -bmp and -raw: the output can be only one of them\n", false},
      {{"-bmp", "-alpha"}, "cubedither: -bmp has no alpha: -alpha needs a PAM or a PNG\n", false},
      {{"-bmp", "-alpha", "-red", "60", "-green", "60", "-blue", "60"},
       "cubedither: -bmp has no alpha: -alpha needs a PAM or a PNG\n", false},
      {{"-bmp", "-alpha", "-hold", "0"}, "cubedither: -bmp has no alpha: -alpha needs a PAM or a PNG\n", false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args));
#ifndef CUBEDITHER_PNG
    // Rows marked png are skipped where the build writes no PNG.
    if (row.png) continue;
#endif
    std::vector<std::string> args = row.args;
    args.push_back(image);
    expect_failure(run_cubedither(args), row.report);
  }
  // "-b" stays -blue's, and a bad input is reported before the settings.
  expect_failure(run_cubedither({"-bmp", "-b"}), "usage: cubedither " + std::string(
      "[-dim <num>] [-red <num>] [-green <num>] [-blue <num>] [ppmfile]\n"));
  run_options truncated;
  truncated.input = "P6\n5 3\n255\n\1\2";
  // The input is cut short after two sample bytes. The run must fail with status 1, write nothing,
  // and give a report that does not name -bmp.
  const run_result cut = run_cubedither({"-bmp", "-png"}, truncated);
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.out, "");
  EXPECT_EQ(cut.err.find("-bmp"), std::string::npos);
}

// Each PNG's colour type and bit depth are read from its header: 0 for grey, 3 for palette. Grey
// rows must also equal the PNM run of the same settings pixel for pixel.
TEST(GrayPng, EvenlySpacedGreysAreAGreyPngOfTheirDepth) {
#ifndef CUBEDITHER_PNG
  GTEST_SKIP() << "this build writes no PNG";
#endif
  const std::string image = photo(29, 13);
  const struct {
    std::vector<std::string> args;
    unsigned color_type, depth;
  } table[] = {
      {{"-gray", "2"}, 0, 1},
      {{"-gray", "4"}, 0, 2},
      {{"-gray", "16"}, 0, 4},
      {{"-gray", "256"}, 0, 8},
      {{"-palette", "bw"}, 0, 1},
      {{"-palette", "gray4"}, 0, 2},
      {{"-palette", "gray16"}, 0, 4},
      {{"-gray", "4", "-maxval", "3"}, 0, 2},
      {{"-gray", "4", "-hold", "0"}, 0, 2},
      // Not the levels in order, not evenly spaced, or with a clear entry.
      {{"-palette", "#fff,#000"}, 3, 1},
      {{"-gray", "3"}, 3, 2},
      {{"-palette", "#000,#555,#aaa,#fff,#f00"}, 3, 4},
      {{"-gray", "4", "-alpha"}, 3, 4},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    std::vector<std::string> args = row.args;
    args.push_back(image);
    std::vector<std::string> png_args = args;
    png_args.insert(png_args.begin(), "-png");
    const run_result png = run_cubedither(png_args);
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(png_color_type(png.out), row.color_type);
    EXPECT_EQ(png_bit_depth(png.out), row.depth);
    // Only grey PNGs are compared, and only where ImageMagick is present.
    if (row.color_type != 0 || !have_imagemagick()) continue;
    // The pixels of the PNM run of the same settings, as the indexed PNG
    // of these greys gave.
    const run_result pnm = run_cubedither(args);
    const std::string png_file = temp_path("grey.png"), pnm_file = temp_path("grey.pam");
    write_file(png_file, png.out);
    write_file(pnm_file, pnm.out);
    // compare -metric AE counts the pixels that differ and writes the count on standard error,
    // hence 2>&1. "0" means no pixel differs.
    const run_result diff = run_shell("/usr/bin/compare -metric AE '" + png_file + "' '" + pnm_file + "' null: 2>&1");
    EXPECT_EQ(diff.out, "0");
  }
}
