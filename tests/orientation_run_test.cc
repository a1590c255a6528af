// Photographs turned upright by their EXIF Orientation, -noorient and
// -rotate, run by the binary on real files: the exact run (no dither)
// gives the tests' own turn of the stored pixels, and ImageMagick's
// -auto-orient and -rotate where it is installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/decoded_image.h"
#include "tests/support/test_image.h"
#include "tests/support/tiny_png.h"
#include "tests/support/turned_pixels.h"
#include "tests/test_support.h"
#include "tests/traced_run.h"

namespace {

const std::string data = TEST_DATA_DIR;
const std::vector<std::string> exact = {"-dim", "0", "-red", "256", "-green", "256", "-blue", "256"};

std::vector<std::string> exact_with(std::vector<std::string> more) {
  std::vector<std::string> args = exact;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

[[maybe_unused]] bool have_imagemagick() { return access("/usr/bin/convert", X_OK) == 0; }

// ImageMagick's PPM of `path` after `operation`.
[[maybe_unused]] std::string imagemagick_ppm(const std::string& path, const std::string& operation) {
  return run_shell("/usr/bin/convert '" + path + "' " + operation + " -depth 8 ppm:-").out;
}

std::string be16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; }
std::string le16(std::uint32_t v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }

// A TIFF block with IFD0's one entry, the Orientation `code`, in either
// byte order.
[[maybe_unused]] std::string exif_block(std::uint32_t code, bool big) {
  if (big) {
    return std::string("MM\0*\0\0\0\x08", 8) + be16(1) + be16(0x0112) + be16(3) + std::string("\0\0\0\x01", 4) +
           be16(code) + std::string(6, '\0');
  }
  return std::string("II*\0\x08\0\0\0", 8) + le16(1) + le16(0x0112) + le16(3) + std::string("\x01\0\0\0", 4) +
         le16(code) + std::string(6, '\0');
}

// A JPEG with an EXIF APP1 marker just after its start.
[[maybe_unused]] std::string with_app1(const std::string& jpeg, const std::string& tiff) {
  const std::string data = std::string("Exif\0\0", 6) + tiff;
  return jpeg.substr(0, 2) + "\xff\xe1" + be16(static_cast<std::uint32_t>(data.size() + 2)) + data + jpeg.substr(2);
}

// An 8-bit RGB (RGBA with `alpha`) PNG of `image`, stored uncompressed,
// with `before` after its header and `after` after its image data.
[[maybe_unused]] std::string png_of(const test_image& image, const std::string& before, const std::string& after = "",
                                    const std::vector<std::uint32_t>& alpha = {}) {
  std::string raw;
  for (std::uint32_t r = 0; r < image.rows; ++r) {
    raw += '\0';
    for (std::uint32_t c = 0; c < image.cols; ++c) {
      const std::size_t i = std::size_t{r} * image.cols + c;
      const rgb_pixel& p = image.pixels[i];
      raw += {static_cast<char>(p.red), static_cast<char>(p.green), static_cast<char>(p.blue)};
      if (!alpha.empty()) raw += static_cast<char>(alpha[i]);
    }
  }
  deflate_bits bits;
  bits.stored(true, raw);
  const std::string idat = zlib_head() + bits.bytes() + big_endian(tiny_adler32(raw));
  const std::string head = png_head(image.cols, image.rows, 8, alpha.empty() ? 2 : 6);
  const std::string file = png_file(head + before, {idat});
  // The end chunk is the last 12 bytes.
  return file.substr(0, file.size() - 12) + after + file.substr(file.size() - 12);
}

// The PPM of `image` turned as Orientation `code` says.
std::string turned_ppm(const decoded_image& image, int code) {
  const auto turned = turned_pixels(image.pixels, image.cols, image.rows, code);
  return test_image{turned.cols, turned.rows, image.maxval, turned.pixels}.file();
}

std::string file_of(const std::string& name, const std::string& bytes) {
  const std::string path = temp_path(name);
  write_file(path, bytes);
  return path;
}

}  // namespace

// Each of the eight orientations, in either byte order, from a file and a
// pipe; -noorient keeps the stored order.
TEST(OrientationRun, JpegExifOrientationTurnsTheImageUpright) {
#ifdef CUBEDITHER_JPEG
  const std::string stored_ppm = read_file(data + "/photo_444.im.ppm");
  const decoded_image stored = decode_image(stored_ppm);
  ASSERT_EQ(stored.cols, 37u);
  const std::string jpeg = read_file(data + "/photo_444.jpg");
  for (const bool big : {false, true}) {
    for (int code = 1; code <= 8; ++code) {
      SCOPED_TRACE(testing::Message() << (big ? "MM " : "II ") << code);
      const std::string path = file_of("oriented.jpg", with_app1(jpeg, exif_block(code, big)));
      const run_result turned = run_cubedither(exact_with({path}));
      EXPECT_EQ(turned.status, 0);
      EXPECT_EQ(turned.err, "");
      EXPECT_TRUE(turned.out == turned_ppm(stored, code)) << "not the turned image";
      run_options pipe;
      pipe.input = read_file(path);
      EXPECT_TRUE(run_cubedither(exact, pipe).out == turned.out);
      EXPECT_TRUE(run_cubedither(exact_with({"-noorient", path})).out == stored_ppm);
      EXPECT_TRUE(run_cubedither(exact_with({"-noo", path})).out == stored_ppm);
      if (have_imagemagick()) {
        EXPECT_TRUE(turned.out == imagemagick_ppm(path, "-auto-orient")) << "not ImageMagick's -auto-orient";
        EXPECT_TRUE(stored_ppm == imagemagick_ppm(path, ""));
      }
    }
  }
  // Only the first EXIF APP1 counts; an APP1 of another kind before it
  // is no orientation.
  const std::string xmp_data = "http://ns.adobe.com/xap/1.0/" + std::string(1, '\0') + exif_block(3, true);
  const std::string xmp = "\xff\xe1" + be16(static_cast<std::uint32_t>(2 + xmp_data.size())) + xmp_data;
  const std::string two = with_app1(with_app1(jpeg, exif_block(8, true)), exif_block(6, true));
  EXPECT_TRUE(run_cubedither(exact_with({file_of("two.jpg", two)})).out == turned_ppm(stored, 6));
  const std::string other = jpeg.substr(0, 2) + xmp + jpeg.substr(2);
  EXPECT_TRUE(run_cubedither(exact_with({file_of("xmp.jpg", other)})).out == stored_ppm);
  // A malformed block is the stored order, with no report.
  const run_result bad = run_cubedither(exact_with({file_of("bad.jpg", with_app1(jpeg, exif_block(9, true)))}));
  EXPECT_EQ(bad.err, "");
  EXPECT_TRUE(bad.out == stored_ppm);
#else
  GTEST_SKIP() << "a build without JPEG";
#endif
}

// An eXIf chunk before the image data turns the image; one after it does
// not (the turn must be known before the first row), nor a malformed one.
TEST(OrientationRun, PngExifChunkTurnsTheImageUpright) {
#ifdef CUBEDITHER_PNG
  const test_image image = make_test_image(7, 5, 255);
  const decoded_image stored = decode_image(image.file());
  for (const bool big : {false, true}) {
    for (int code = 1; code <= 8; ++code) {
      SCOPED_TRACE(testing::Message() << (big ? "MM " : "II ") << code);
      const std::string path = file_of("oriented.png", png_of(image, png_chunk("eXIf", exif_block(code, big))));
      const run_result turned = run_cubedither(exact_with({path}));
      EXPECT_EQ(turned.err, "");
      EXPECT_EQ(turned.out, turned_ppm(stored, code));
      EXPECT_EQ(run_cubedither(exact_with({"-noorient", path})).out, image.file());
    }
  }
  const std::string after = png_of(image, "", png_chunk("eXIf", exif_block(6, true)));
  const run_result trailing = run_cubedither(exact_with({file_of("after.png", after)}));
  EXPECT_EQ(trailing.err, "");
  EXPECT_EQ(trailing.out, image.file());
  const std::string bad = png_of(image, png_chunk("eXIf", exif_block(0, false)));
  EXPECT_EQ(run_cubedither(exact_with({file_of("bad.png", bad)})).out, image.file());
#else
  GTEST_SKIP() << "a build without PNG";
#endif
}

// -rotate N turns clockwise, as ImageMagick's -rotate does, after the EXIF
// turn; its shortest form is -ro.
TEST(OrientationRun, RotateTurnsClockwiseAfterTheExifTurn) {
  const test_image image = make_test_image(7, 5, 255);
  const decoded_image stored = decode_image(image.file());
  const std::string path = file_of("photo.ppm", image.file());
  const struct {
    const char* degrees;
    int code;
  } table[] = {{"90", 6}, {"180", 3}, {"270", 8}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.degrees);
    const run_result turned = run_cubedither(exact_with({"-rotate", row.degrees, path}));
    EXPECT_EQ(turned.err, "");
    EXPECT_EQ(turned.out, turned_ppm(stored, row.code));
    EXPECT_EQ(run_cubedither(exact_with({"-ro", row.degrees, path})).out, turned.out);
    if (have_imagemagick()) {
      EXPECT_EQ(turned.out, imagemagick_ppm(path, std::string("-rotate ") + row.degrees));
    }
  }
#ifdef CUBEDITHER_PNG
  // Orientation 6, then half a turn: 8; -noorient leaves the half turn.
  const std::string six = file_of("six.png", png_of(image, png_chunk("eXIf", exif_block(6, true))));
  EXPECT_EQ(run_cubedither(exact_with({"-rotate", "180", six})).out, turned_ppm(stored, 8));
  EXPECT_EQ(run_cubedither(exact_with({"-rotate", "90", six})).out, turned_ppm(stored, 3));
  EXPECT_EQ(run_cubedither(exact_with({"-rotate", "270", six})).out, image.file());
  EXPECT_EQ(run_cubedither(exact_with({"-noorient", "-rotate", "180", six})).out, turned_ppm(stored, 3));
#endif
}

// A turned run is the run of the turned image: dithered, with alpha kept
// (a PAM, and a PNG with -png), to a palette, 16-bit, whether the file is
// held or read twice.
TEST(OrientationRun, ATurnedRunIsTheRunOfTheTurnedImage) {
  const test_image image = make_test_image(37, 23, 255);
  std::vector<std::uint32_t> alpha(image.pixels.size());
  for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<std::uint32_t>(i * 255 / alpha.size());
  const auto pam_of = [](std::uint32_t cols, std::uint32_t rows, const std::vector<rgb_pixel>& pixels,
                         const std::vector<std::uint32_t>& a) {
    std::string pam = "P7\nWIDTH " + std::to_string(cols) + "\nHEIGHT " + std::to_string(rows) +
                      "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      for (const std::uint32_t v : {pixels[i].red, pixels[i].green, pixels[i].blue, a[i]}) pam += static_cast<char>(v);
    }
    return pam;
  };
  const std::string stored = file_of("alpha.pam", pam_of(37, 23, image.pixels, alpha));
  const test_image wide = make_test_image(37, 23, 65535);
  const std::string stored16 = file_of("wide.ppm", wide.file());
  const std::vector<std::vector<std::string>> settings = {
      {},          {"-alpha"}, {"-palette", "pico8"}, {"-palette", "pico8", "-alpha"},
      {"-gray", "4"}, {"-linear"}, {"-hold", "0"},  {"-alpha", "-hold", "0"},
#ifdef CUBEDITHER_PNG
      {"-png", "-alpha"},
#endif
  };
  for (const auto& [degrees, code] : {std::pair{"90", 6}, std::pair{"180", 3}, std::pair{"270", 8}}) {
    const auto pixels = turned_pixels(image.pixels, 37, 23, code);
    const auto turned_alpha = turned_pixels(alpha, 37, 23, code);
    const std::string upright = file_of("upright.pam", pam_of(pixels.cols, pixels.rows, pixels.pixels, turned_alpha.pixels));
    const auto pixels16 = turned_pixels(wide.pixels, 37, 23, code);
    const std::string upright16 = file_of("upright16.ppm", test_image{pixels16.cols, pixels16.rows, 65535, pixels16.pixels}.file());
    for (std::vector<std::string> args : settings) {
      SCOPED_TRACE(testing::Message() << degrees << " " << testing::PrintToString(args));
      std::vector<std::string> want_args = args;
      want_args.push_back(upright);
      const run_result want = run_cubedither(want_args);
      ASSERT_EQ(want.status, 0) << want.err;
      args.insert(args.end(), {"-rotate", degrees});
      std::vector<std::string> got_args = args;
      got_args.push_back(stored);
      EXPECT_TRUE(run_cubedither(got_args).out == want.out);
      want_args.back() = upright16;
      got_args.back() = stored16;
      EXPECT_TRUE(run_cubedither(got_args).out == run_cubedither(want_args).out) << "16-bit";
    }
  }
}

// Workers dither the turned image as one thread does.
TEST(OrientationRun, ThreadsGiveTheSameTurnedOutput) {
  const std::string path = file_of("large.ppm", make_test_image(520, 300, 255).file());
  for (const char* degrees : {"90", "180", "270"}) {
    SCOPED_TRACE(degrees);
    const run_result one = run_cubedither({"-threads", "1", "-palette", "pico8", "-rotate", degrees, path});
    ASSERT_EQ(one.status, 0);
    EXPECT_TRUE(run_cubedither({"-threads", "4", "-palette", "pico8", "-rotate", degrees, path}).out == one.out);
    EXPECT_TRUE(run_cubedither({"-threads", "4", "-rotate", degrees, path}).out ==
                run_cubedither({"-threads", "1", "-rotate", degrees, path}).out);
  }
}

TEST(OrientationRun, MisusedRotateIsOneLineReport) {
  const std::string path = file_of("photo.ppm", make_test_image(7, 5, 255).file());
  const struct {
    std::vector<std::string> args;
    std::string report;
  } table[] = {
      {{"-rotate", "45", path}, "cubedither: -rotate 45: the turn is 90, 180 or 270 (degrees clockwise)\n"},
      {{"-rotate", "0", path}, "cubedither: -rotate 0: the turn is 90, 180 or 270 (degrees clockwise)\n"},
      {{"-rotate", "360", path}, "cubedither: -rotate 360: the turn is 90, 180 or 270 (degrees clockwise)\n"},
      {{"-rotate", "-90", path}, "cubedither: -rotate -90: the turn is 90, 180 or 270 (degrees clockwise)\n"},
      {{"-rotate", "90x", path}, "cubedither: -rotate 90x: the turn is 90, 180 or 270 (degrees clockwise)\n"},
      {{"-rotate", "", path}, "cubedither: -rotate : the turn is 90, 180 or 270 (degrees clockwise)\n"},
      // Before the input is opened.
      {{"-rotate", "1", "/nonexistent/x.ppm"}, "cubedither: -rotate 1: the turn is 90, 180 or 270 (degrees clockwise)\n"},
      {{path, "-rotate"}, "usage: cubedither [-dim <num>] [-red <num>] [-green <num>] [-blue <num>] [ppmfile]\n"},
      {{"-rotate"}, "usage: cubedither [-dim <num>] [-red <num>] [-green <num>] [-blue <num>] [ppmfile]\n"},
      {{"-r", "90", "-rotate"}, "usage: cubedither [-dim <num>] [-red <num>] [-green <num>] [-blue <num>] [ppmfile]\n"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    expect_failure(run_cubedither(row.args), row.report);
  }
}

// What the turn holds counts against -hold: 640 by 480 to epaper7's
// indexes holds 0.3 MiB of output, and turned another 0.9 MiB of input, so
// -hold 1 reads the file twice for the turned run only; the bytes are the
// held run's either way.
TEST(OrientationRun, TheTurnsRasterCountsAgainstHold) {
  if (!can_trace_runs()) GTEST_SKIP() << "runs cannot be traced here";
  const std::string path = file_of("hold.ppm", make_test_image(640, 480, 255).file());
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned" : "as stored");
    std::vector<std::string> args = {"-palette", "epaper7", "-raw"};
    if (turned) args.insert(args.end(), {"-rotate", "90"});
    args.push_back(path);
    const run_result held = run_cubedither(args);
    ASSERT_EQ(held.status, 0);
    args.insert(args.begin(), {"-hold", "1"});
#ifdef CUBEDITHER_SANITIZED
    // A run traced to its end is the leak checker's fault there.
    if (!turned) continue;
#endif
    const traced_result traced = run_stopped_at_read(args, path, {2, 0}, [] {});
    EXPECT_EQ(traced.stopped, turned) << "read twice";
    EXPECT_EQ(traced.run.status, 0) << traced.run.err;
    EXPECT_TRUE(traced.run.out == held.out);
  }
}
