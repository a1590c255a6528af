// -fit, -fill and -resize on real files: the sizes, the crop -gravity
// picks, the border's colour, JPEGs shrunk as they are decoded, -panel's
// fill, and the one-line reports of their misuse.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/decoded_image.h"
#include "tests/support/test_image.h"
#include "tests/test_support.h"

namespace {

// Leading options for the runs whose output is compared with the input's own codes; these runs are
// expected to give maxval 255.
const std::vector<std::string> exact = {"-dim", "0", "-red", "256", "-green", "256", "-blue", "256"};

// Paths are named by size, so two calls with the same size rewrite the same file.
std::string photo(std::uint32_t cols, std::uint32_t rows) {
  const std::string path = temp_path("resize-" + std::to_string(cols) + "x" + std::to_string(rows) + ".ppm");
  write_file(path, make_test_image(cols, rows, 255).file());
  return path;
}

std::vector<std::string> with(std::vector<std::string> first, const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// A failed run yields an empty image instead of decoding its error text, so the caller's size
// checks fail plainly. A successful run must also write nothing to standard error.
decoded_image run_ok(const std::vector<std::string>& args) {
  const run_result result = run_cubedither(args);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  return result.status == 0 ? decode_image(result.out) : decoded_image{};
}

// Only used in the JPEG test, which may be compiled out. It treats both images as 8-bit and of
// equal size. An MSE of 1 gives 10 log10(65025) ≈ 48.1 dB; identical images return 99 to avoid
// dividing by zero.
[[maybe_unused]] double psnr(const decoded_image& a, const decoded_image& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    for (const auto& [x, y] : {std::pair{a.pixels[i].red, b.pixels[i].red}, std::pair{a.pixels[i].green, b.pixels[i].green},
                              std::pair{a.pixels[i].blue, b.pixels[i].blue}}) {
      const double d = static_cast<double>(x) - static_cast<double>(y);
      sum += d * d;
    }
  }
  const double mse = sum / (3.0 * static_cast<double>(a.pixels.size()));
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

TEST(ResizeRun, EachModeGivesItsSizeAndTheSameSizeIsThePlainRun) {
  const std::string image = photo(64, 48);
  const struct {
    std::vector<std::string> args;
    std::uint32_t cols, rows;
  } table[] = {
      {{"-fit", "40x40"}, 40, 40},   {{"-fill", "40x40"}, 40, 40},   {{"-resize", "40x20"}, 40, 20},
      {{"-fit", "200x90"}, 200, 90}, {{"-fill", "1x1"}, 1, 1},       {{"-res", "7x300"}, 7, 300},
      {{"-fill", "640x3"}, 640, 3},  {{"-fit", "32x24"}, 32, 24},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const decoded_image out = run_ok(with(with(exact, row.args), {image}));
    EXPECT_EQ(out.cols, row.cols);
    EXPECT_EQ(out.rows, row.rows);
    EXPECT_EQ(out.maxval, 255u);
  }
  // 64x48 is the photo's own size, so each option must produce byte-for-byte the output of a run
  // that sizes nothing.
  const run_result plain = run_cubedither({"-palette", "epaper7", image});
  for (const char* option : {"-fit", "-fill", "-resize"}) {
    EXPECT_EQ(run_cubedither({"-palette", "epaper7", option, "64x48", image}).out, plain.out) << option;
  }
}

// Every size here keeps one side at 64 or 48, so fill's scale is 1 and the run only crops. Gravity
// moves the crop only along the cut axis: 32x48 at north is still centred across, at left 16.
// "centre" and the abbreviation -grav must both be accepted.
TEST(ResizeRun, GravityPicksTheCropOfAFillAtTheSameScale) {
  const std::string image = photo(64, 48);
  const test_image source = make_test_image(64, 48, 255);
  const struct {
    const char* size;
    const char* gravity;
    std::uint32_t left, top, cols, rows;
  } table[] = {
      {"32x48", "west", 0, 0, 32, 48},    {"32x48", "east", 32, 0, 32, 48},  {"32x48", "center", 16, 0, 32, 48},
      {"64x24", "north", 0, 0, 64, 24},   {"64x24", "south", 0, 24, 64, 24}, {"64x24", "centre", 0, 12, 64, 24},
      {"32x48", "north", 16, 0, 32, 48},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.size) + " " + row.gravity);
    const decoded_image out = run_ok(with(exact, {"-fill", row.size, "-grav", row.gravity, image}));
    ASSERT_EQ(out.cols, row.cols);
    ASSERT_EQ(out.rows, row.rows);
    // The pixels kept, through linear light at 16 bits and back: the exact
    // run's shades may take a dark code one lower.
    std::size_t wrong = 0;
    // Written as two ≤ tests so that unsigned subtraction cannot wrap.
    const auto near = [](std::uint32_t a, std::uint32_t b) { return a <= b + 1 && b <= a + 1; };
    for (std::uint32_t y = 0; y < row.rows; ++y) {
      for (std::uint32_t x = 0; x < row.cols; ++x) {
        const rgb_pixel& p = out.pixels[y * row.cols + x];
        const rgb_pixel& q = source.pixels[(y + row.top) * 64 + x + row.left];
        if (!near(p.red, q.red) || !near(p.green, q.green) || !near(p.blue, q.blue)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST(ResizeRun, AFittedPortraitIsCentredWithTheBackgroundExactlyAround) {
  const std::string image = photo(30, 60);
  const struct {
    std::vector<std::string> args;
    rgb_pixel border;
  } table[] = {
      {exact, {0, 0, 0}},
      {with(exact, {"-background", "ff8000"}), {255, 128, 0}},
      {with(exact, {"-ba", "#123"}), {0x11, 0x22, 0x33}},
      {{"-dim", "0", "-palette", "#0000ff,#ffffff,#ff0000"}, {0, 0, 255}},
      {{"-dim", "0", "-palette", "#0000ff,#ffffff,#ff0000", "-background", "fff"}, {255, 255, 255}},
      {{"-gray", "4"}, {0, 0, 0}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    // 30x60 fitted into 80x40 scales by min(2.67, 0.67) to 20x40, so left = (20 − 80)/2 = −30 and
    // the picture spans columns 30 to 49. A three-digit colour doubles each digit. With a palette
    // and no -background, the table expects the palette's first colour as the border.
    const decoded_image out = run_ok(with(row.args, {"-fit", "80x40", image}));
    ASSERT_EQ(out.cols, 80u);
    ASSERT_EQ(out.rows, 40u);
    const std::uint32_t m = out.maxval;
    // The expected 8-bit border, rescaled to whatever maxval the run wrote.
    const rgb_pixel border = {row.border.red * m / 255, row.border.green * m / 255, row.border.blue * m / 255};
    std::size_t wrong = 0;
    std::size_t picture_as_border = 0;
    for (std::uint32_t y = 0; y < 40; ++y) {
      for (std::uint32_t x = 0; x < 80; ++x) {
        const bool is_border = out.pixels[y * 80 + x] == border;
        // The picture is 20 wide, from column 30.
        if (x < 30 || x >= 50) wrong += is_border ? 0 : 1;
        if (x >= 30 && x < 50) picture_as_border += is_border ? 1 : 0;
      }
    }
    EXPECT_EQ(wrong, 0u);
    // Some picture pixels must differ from the border; a picture shown as all border would fail
    // here.
    EXPECT_LT(picture_as_border, 20u * 40u);
  }
}

TEST(ResizeRun, OutputDoesNotDependOnTheThreads) {
  const std::string image = photo(301, 203);
  const std::string pam = temp_path("resize-alpha.pam");
  // A hand-made PAM with an alpha channel: the header, then four bytes per pixel, with alpha i × 7
  // mod 256 varying across the image.
  std::string bytes = "P7\nWIDTH 90\nHEIGHT 70\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  const test_image colours = make_test_image(90, 70, 255);
  for (std::size_t i = 0; i < colours.pixels.size(); ++i) {
    const rgb_pixel& p = colours.pixels[i];
    for (const std::uint32_t s : {p.red, p.green, p.blue, std::uint32_t(i * 7 % 256)}) bytes += static_cast<char>(s);
  }
  write_file(pam, bytes);
  const std::string deep = temp_path("resize-16bit.ppm");
  write_file(deep, make_test_image(97, 61, 65535).file());
  const std::vector<std::string> runs[] = {
      {"-linear", "-fill", "40x90", deep},
      {"-palette", "epaper7", "-fill", "120x77", image},
      {"-fit", "500x100", "-gravity", "east", image},
      {"-alpha", "-fit", "33x40", pam},
      {"-resize", "200x150", pam},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(testing::PrintToString(args));
    // Runs with one thread are the reference; runs with 2 and 3 threads must match them byte for
    // byte.
    const run_result one = run_cubedither(with({"-threads", "1"}, args));
    ASSERT_EQ(one.status, 0) << one.err;
    for (const char* threads : {"2", "3"}) {
      EXPECT_EQ(run_cubedither(with({"-threads", threads}, args)).out, one.out) << threads;
    }
  }
}

TEST(ResizeRun, APanelFillsItsSizeUnlessTheCommandLineSizesTheImage) {
  const std::string image = photo(640, 400);
  const run_result panel = run_cubedither({"-panel", "trmnl", image});
  ASSERT_EQ(panel.status, 0) << panel.err;
  // 62 header bytes plus 800 × 480 pixels at 1 bit each, 48000 bytes.
  EXPECT_EQ(panel.out.size(), 62u + 800u * 480u / 8u);  // its driver's 1-bit BMP
  EXPECT_EQ(run_cubedither({"-panel", "trmnl", "-fill", "800x480", image}).out, panel.out);
  const run_result fitted = run_cubedither({"-panel", "trmnl", "-fit", "800x480", image});
  ASSERT_EQ(fitted.status, 0) << fitted.err;
  EXPECT_EQ(fitted.out.size(), panel.out.size());
  EXPECT_NE(fitted.out, panel.out);
  // 640x400 filled to 800x480 scales by 1.25 to 800x500, so 20 rows are cropped, and moving the
  // crop to south changes the output.
  const run_result south = run_cubedither({"-panel", "trmnl", "-gravity", "south", image});
  EXPECT_NE(south.out, panel.out);
}

#ifdef CUBEDITHER_JPEG
TEST(ResizeRun, AJpegShrunkAsItIsDecodedIsCloseToImageMagicksLinearLightResize) {
  if (access("/usr/bin/convert", X_OK) != 0) GTEST_SKIP() << "no ImageMagick";
  const std::string jpeg = temp_path("resize-smooth.jpg");
  // ImageMagick makes a smooth JPEG and, as a reference, resizes it in linear RGB with ^ (cover)
  // and crops it centred. The result must come within 35 dB PSNR, an MSE of about 20.6.
  const run_result made = run_shell("/usr/bin/convert -size 480x360 gradient:'#203040'-'#f0c080' -swirl 200 "
                                    "-quality 92 " + jpeg);
  ASSERT_EQ(made.status, 0) << made.err;
  const run_result reference = run_shell("/usr/bin/convert " + jpeg + " -colorspace RGB -resize '96x60^' "
                                         "-gravity center -extent 96x60 -colorspace sRGB ppm:-");
  ASSERT_EQ(reference.status, 0) << reference.err;
  const decoded_image ours = run_ok(with(exact, {"-fill", "96x60", jpeg}));
  ASSERT_EQ(ours.cols, 96u);
  ASSERT_EQ(ours.rows, 60u);
  EXPECT_GE(psnr(ours, decode_image(reference.out)), 35.0);
  // From standard input too, and a fit whose border is exact.
  run_options piped;
  piped.stdin_path = jpeg;
  EXPECT_EQ(run_cubedither(with(exact, {"-fill", "96x60"}), piped).out, run_cubedither(with(exact, {"-fill", "96x60", jpeg})).out);
  // 480x360 fitted into 100x30 scales by 1/12 to 40x30, leaving 30 border columns on each side;
  // columns 0 and 99 are border and must be exact.
  const decoded_image fitted = run_ok(with(exact, {"-fit", "100x30", "-background", "00ff00", jpeg}));
  ASSERT_EQ(fitted.cols, 100u);
  EXPECT_EQ(fitted.pixels[0], (rgb_pixel{0, 255, 0}));
  EXPECT_EQ(fitted.pixels[99], (rgb_pixel{0, 255, 0}));
}
#endif

TEST(ResizeRun, MisuseIsOneLineAndNothingWritten) {
  const std::string image = photo(64, 48);
  const std::string cut = temp_path("resize-cut.ppm");
  // At 192 bytes per row, a short header plus 15 rows takes fewer than 3000 bytes and 16 rows take
  // more, so the file ends inside row 16. The reports expect that row to be named.
  write_file(cut, make_test_image(64, 48, 255).file().substr(0, 3000));
  // The usage line an ambiguous option abbreviation is expected to print.
  const std::string usage =
      "usage: cubedither [-dim <num>] [-red <num>] [-green <num>] [-blue <num>] [ppmfile]";
  const struct {
    std::vector<std::string> args;
    std::string report;
  } table[] = {
      {{"-fit", "800", image}, "-fit 800: the size must be WIDTHxHEIGHT, two positive numbers such as 800x480"},
      {{"-fill", "0x480", image}, "-fill 0x480: the size must be WIDTHxHEIGHT, two positive numbers such as 800x480"},
      {{"-resize", "80x48x", image}, "-resize 80x48x: the size must be WIDTHxHEIGHT, two positive numbers such as 800x480"},
      {{"-fit", "x48", image}, "-fit x48: the size must be WIDTHxHEIGHT, two positive numbers such as 800x480"},
      {{"-fit", "-8x48", image}, "-fit -8x48: the size must be WIDTHxHEIGHT, two positive numbers such as 800x480"},
      {{"-fit", "4294967296x1", image}, "-fit 4294967296x1: the size must be WIDTHxHEIGHT, two positive numbers such as 800x480"},
      {{"-fit", "100000x100000", image}, "-fit 100000x100000: the output would be over 4294967295 pixels"},
      {{"-fit", "80x48", "-fill", "80x48", image}, "-fit and -fill: the image can be sized only one way"},
      {{"-fill", "80x48", "-resize", "80x48", image}, "-fill and -resize: the image can be sized only one way"},
      {{"-gravity", "up", image}, "-gravity up: it must be north, south, east, west or center"},
      {{"-background", "orange", image}, "-background orange: not a hex colour (such as ffffff)"},
      // The input's faults come first.
      {{"-fill", "20x20", cut}, "unexpected end of file in the image data, at row 16 of 48"},
      {{"-panel", "trmnl", cut}, "unexpected end of file in the image data, at row 16 of 48"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    expect_failure(run_cubedither(row.args), "cubedither: " + row.report + "\n");
  }
  // "-fi" could be either, "-re" stays -red's and "-gra" -gray's.
  expect_failure(run_cubedither({"-fi", "8x8", image}), usage + "\n");
  EXPECT_EQ(run_cubedither({"-re", "8x8", image}).out, run_cubedither({"-red", "8", image}).out);
  EXPECT_EQ(run_cubedither({"-gra", "4", image}).out, run_cubedither({"-gray", "4", image}).out);
}

// A turned image is resized before it is turned: the size's sides and the
// gravity follow the turn, so the crop is the one of the image turned first.
TEST(ResizeRun, ATurnedImageIsCroppedAsIfTurnedFirst) {
  const std::string image = photo(64, 48);
  for (const char* turn : {"90", "180", "270"}) {
    const std::string turned = temp_path(std::string("resize-turned-") + turn + ".ppm");
    write_file(turned, run_cubedither(with(exact, {"-rotate", turn, image})).out);
    // A turn of 90 or 270 makes the 64x48 photo 48x64. The crops then halve its width (24x64) or
    // its height (48x32); a turn of 180 keeps 64x48.
    const bool upright_wide = std::string(turn) == "180";
    const std::string tall = upright_wide ? "32x48" : "24x64";
    const std::string wide = upright_wide ? "64x24" : "48x32";
    // Each size is paired only with the gravities along the side it cuts.
    for (const auto& [size, gravity] : {std::pair{tall, "east"}, std::pair{tall, "west"}, std::pair{wide, "north"},
                                        std::pair{wide, "south"}}) {
      SCOPED_TRACE(std::string(turn) + " " + size + " " + gravity);
      // Rotating and filling in one run must match, within one code, filling a file that was
      // rotated beforehand.
      const decoded_image once = run_ok(with(exact, {"-rotate", turn, "-fill", size, "-grav", gravity, image}));
      const decoded_image after = run_ok(with(exact, {"-fill", size, "-grav", gravity, turned}));
      ASSERT_EQ(once.cols, after.cols);
      ASSERT_EQ(once.rows, after.rows);
      std::size_t wrong = 0;
      const auto near = [](std::uint32_t a, std::uint32_t b) { return a <= b + 1 && b <= a + 1; };
      for (std::size_t i = 0; i < once.pixels.size(); ++i) {
        const rgb_pixel& p = once.pixels[i];
        const rgb_pixel& q = after.pixels[i];
        if (!near(p.red, q.red) || !near(p.green, q.green) || !near(p.blue, q.blue)) ++wrong;
      }
      EXPECT_EQ(wrong, 0u);
    }
  }
}
