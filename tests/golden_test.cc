// Small images through the binary, compared byte for byte with outputs
// worked out by hand, and larger ones with the slow reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/reference_dither.h"
#include "tests/support/test_image.h"
#include "tests/support/whole_image_run.h"

namespace {

const std::string data = TEST_DATA_DIR;

struct golden {
  const char* input;
  std::vector<std::string> args;
  const char* expected;
};

// Each input through the binary with its arguments: its expected bytes.
template <std::size_t count>
void check_goldens(const golden (&table)[count]) {
  for (const golden& g : table) {
    SCOPED_TRACE(g.expected);
    std::vector<std::string> args = g.args;
    args.push_back(data + "/" + g.input);
    const run_result result = run_cubedither(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, read_file(data + "/" + g.expected));
  }
}

// Each kind of a format's fixtures (data/<prefix><kind>.<extension>, made by
// ImageMagick) in the exact run, from a file and a pipe: ImageMagick's own
// decoding of it (data/<prefix><kind>.im.ppm) where the build reads the
// format, else the one report of a build without its library.
void expect_decodings(const std::vector<const char*>& kinds, const std::string& prefix,
                      const std::string& extension, bool readable, const std::string& report) {
  const std::vector<std::string> exact = {"-dim", "0", "-red", "256", "-green", "256", "-blue", "256"};
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    const std::string input = data + "/" + prefix + kind + "." + extension;
    std::vector<std::string> args = exact;
    args.push_back(input);
    const run_result result = run_cubedither(args);
    if (!readable) {
      expect_failure(result, report);
      continue;
    }
    const std::string expected = read_file(data + "/" + prefix + kind + ".im.ppm");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, expected);
    run_options pipe;
    pipe.input = read_file(input);
    EXPECT_EQ(run_cubedither(exact, pipe).out, expected);
  }
}

// Whether the build reads a format, from its compile-time switch.
#ifdef CUBEDITHER_JPEG
constexpr bool reads_jpeg = true;
#else
constexpr bool reads_jpeg = false;
#endif
#ifdef CUBEDITHER_WEBP
constexpr bool reads_webp = true;
#else
constexpr bool reads_webp = false;
#endif
#ifdef CUBEDITHER_HEIC
constexpr bool reads_heic = true;
#else
constexpr bool reads_heic = false;
#endif

}  // namespace

TEST(Golden, HandWorkedImages) {
  const golden table[] = {
      // p = 1, two shades: thresholds 2 0 2 0 / 1 3 1 3 across the rows.
      {"two_shades_power1.ppm", {"-dim", "1", "-red", "2", "-green", "2", "-blue", "2"},
       "two_shades_power1.out.ppm"},
      // The defaults: thresholds 32 128 0 in the top row.
      {"defaults_3x2.ppm", {}, "defaults_3x2.out.ppm"},
      // Power 0 on 16-bit samples: ⌊v × 3 / 65535⌋ limited to 2.
      {"quantise16.ppm", {"-dim", "0", "-red", "3", "-green", "3", "-blue", "3"},
       "quantise16.out.ppm"},
      {"bitmap.pbm", {}, "bitmap.out.ppm"},
      {"gray.pgm", {}, "gray.out.ppm"},
  };
  check_goldens(table);
}

// A palette's lists are worked out in floating point (CIELAB distances and a
// linear programme): the bytes, made once by this build, must be the same
// on every build, 32-bit and optimised alike, and stay so until the method
// changes on purpose.
TEST(Golden, PaletteOutputsAreTheSameOnEveryBuild) {
  const golden table[] = {
      {"photo_64x48.ppm", {"-palette", "pico8"}, "photo_64x48.pico8.ppm"},
      {"photo_64x48.ppm", {"-palette", "#000,#fff,#f00,#0f0,#00f,#ff0,#f80", "-nolinear"},
       "photo_64x48.panel-nolinear.ppm"},
  };
  check_goldens(table);
}

// The program streams rows; the library's whole-image operations must give
// the same bytes for every fixture and setting.
TEST(Golden, TheStreamedProgramMatchesTheWholeImagePath) {
  struct setting {
    std::uint32_t power;
    run_settings shades;
  };
  const setting settings[] = {
      {4, {5, 9, 5}}, {1, {2, 2, 2}}, {0, {3, 3, 3}}, {3, {17, 17, 17}},
      {2, {300, 2, 2}}, {6, {64, 64, 64}}, {9, {2, 3, 2}},
  };
  for (const char* input : {"two_shades_power1.ppm", "defaults_3x2.ppm", "quantise16.ppm",
                            "bitmap.pbm", "gray.pgm"}) {
    const std::string bytes = read_file(data + "/" + input);
    for (const setting& s : settings) {
      SCOPED_TRACE(std::string(input) + " power " + std::to_string(s.power) + " red " +
                   std::to_string(s.shades.red));
      const run_outcome whole = whole_image_outcome(bytes, s.power, s.shades);
      ASSERT_EQ(whole.report, "");
      run_options pipe;
      pipe.input = bytes;
      const run_result streamed = run_cubedither(
          {"-dim", std::to_string(s.power), "-red", std::to_string(s.shades.red), "-green",
           std::to_string(s.shades.green), "-blue", std::to_string(s.shades.blue)},
          pipe);
      EXPECT_EQ(streamed.status, 0);
      EXPECT_EQ(streamed.out, whole.out);
    }
  }
}

TEST(Golden, GeneratedImagesMatchTheReference) {
  struct row {
    std::uint32_t cols, rows, maxval, power, red, green, blue;
  };
  const row table[] = {
      {61, 47, 255, 4, 5, 9, 5},      // the defaults
      {61, 47, 65535, 4, 5, 9, 5},
      {20, 33, 255, 1, 2, 2, 2},
      {17, 5, 100, 0, 4, 4, 4},
      {40, 40, 255, 3, 6, 7, 8},
      {50, 30, 65535, 5, 66, 3, 2},   // v × F passes 32 bits
      {25, 25, 255, 12, 4, 2, 2},     // so does any count at this power
      {30, 20, 65535, 2, 300, 2, 2},  // more than 256 shades
  };
  for (const row& r : table) {
    SCOPED_TRACE(std::to_string(r.cols) + "x" + std::to_string(r.rows) + " maxval " +
                 std::to_string(r.maxval) + " power " + std::to_string(r.power));
    const test_image image = make_test_image(r.cols, r.rows, r.maxval);
    const std::string path = temp_path("generated.ppm");
    write_file(path, image.file());
    const run_result result = run_cubedither(
        {"-dim", std::to_string(r.power), "-red", std::to_string(r.red), "-green",
         std::to_string(r.green), "-blue", std::to_string(r.blue), path});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, reference_ppm(image.pixels, r.cols, r.rows, r.maxval, r.power,
                                        r.red, r.green, r.blue));
  }
}

// PNG inputs (made from the fixtures by ImageMagick, interlaced too) give
// the fixtures' outputs, or the one report of a build without libspng.
TEST(Golden, PngInputsGiveTheirPnmOutputs) {
  const golden table[] = {
      {"defaults_3x2.png", {}, "defaults_3x2.out.ppm"},
      {"defaults_3x2_interlaced.png", {}, "defaults_3x2.out.ppm"},
      {"quantise16.png", {"-dim", "0", "-red", "3", "-green", "3", "-blue", "3"},
       "quantise16.out.ppm"},
      {"bitmap.png", {}, "bitmap.out.ppm"},
      {"gray.png", {}, "gray.out.ppm"},
  };
  for (const golden& g : table) {
    SCOPED_TRACE(g.input);
    std::vector<std::string> args = g.args;
    args.push_back(data + "/" + g.input);
    const run_result result = run_cubedither(args);
#ifdef CUBEDITHER_PNG
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, read_file(data + "/" + g.expected));
    run_options pipe;
    pipe.input = read_file(data + "/" + g.input);
    args.pop_back();
    EXPECT_EQ(run_cubedither(args, pipe).out, read_file(data + "/" + g.expected));
#else
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "cubedither: PNG: this build reads no PNG images (build with libspng-dev installed and -DCUBEDITHER_PNG=ON)\n");
#endif
  }
}

// JPEG inputs (made by ImageMagick from the generator's picture, and the
// arithmetic-coded ones by libjpeg's encoder) give ImageMagick's own
// decoding in the exact run, from a file and a pipe, or the one report of a
// build without libjpeg.
TEST(Golden, JpegInputsGiveImageMagicksDecoding) {
  expect_decodings({"baseline", "progressive", "gray", "444", "cmyk", "arithmetic", "arithmetic_progressive"},
                   "photo_", "jpg", reads_jpeg,
                   "cubedither: JPEG: this build reads no JPEG images (build with libjpeg62-turbo-dev installed and "
                   "-DCUBEDITHER_JPEG=ON)\n");
}

// ImageMagick's TIFFs of every kind (tests/data/make_tiffs.sh) give in the
// exact run, from a file and a pipe, the bytes of its own reading of them
// (a PAM, its alpha composited over white as any PAM's is), or the one
// report of a build without libtiff.
TEST(Golden, TiffInputsGiveImageMagicksReading) {
  const std::vector<std::string> exact = {"-dim", "0", "-red", "256", "-green", "256", "-blue", "256"};
  for (const char* kind : {"rgb8_lzw", "rgb8_zip_tiles", "rgb8_jpeg", "rgb16_big_endian_planar_tiles", "grey16_lzw",
                           "bilevel_min_is_white_g4", "palette4_lzw", "rgba8", "rgba16_associated_planar",
                           "two_pages"}) {
    SCOPED_TRACE(kind);
    const std::string input = data + "/tiff_" + kind + ".tif";
    std::vector<std::string> args = exact;
    args.push_back(input);
    const run_result result = run_cubedither(args);
#ifdef CUBEDITHER_TIFF
    std::vector<std::string> theirs = exact;
    theirs.push_back(data + "/tiff_" + kind + ".im.pam");
    const std::string expected = run_cubedither(theirs).out;
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, expected);
    run_options pipe;
    pipe.input = read_file(input);
    EXPECT_EQ(run_cubedither(exact, pipe).out, expected);
#else
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "cubedither: TIFF: this build reads no TIFF images (build with libtiff-dev installed and "
              "-DCUBEDITHER_TIFF=ON)\n");
#endif
  }
}

// A TIFF's Orientation tag turns it upright, as ImageMagick's -auto-orient
// does, unless -noorient keeps it as stored.
TEST(Golden, TiffOrientationTurnsTheImageUpright) {
#ifdef CUBEDITHER_TIFF
  const std::vector<std::string> exact = {"-dim", "0", "-red", "256", "-green", "256", "-blue", "256"};
  std::vector<std::string> turned = exact, upright = exact, kept = exact;
  turned.push_back(data + "/tiff_oriented.tif");
  upright.push_back(data + "/tiff_oriented.upright.pam");
  kept.push_back("-noorient");
  kept.push_back(data + "/tiff_oriented.tif");
  const run_result result = run_cubedither(turned);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.substr(0, 9), "P6\n23 37\n");
  EXPECT_EQ(result.out, run_cubedither(upright).out);
  std::vector<std::string> stored = exact;
  stored.push_back(data + "/tiff_rgb8.tif");
  EXPECT_EQ(run_cubedither(kept).out, run_cubedither(stored).out);
#else
  GTEST_SKIP() << "a build without libtiff";
#endif
}

// WebP inputs (made by ImageMagick from the generator's picture: lossy and
// lossless, each with and without alpha, and an animation) give
// ImageMagick's own decoding in the exact run, alpha over white, the first
// frame of the animation, from a file and a pipe; or the one report of a
// build without libwebp.
TEST(Golden, WebpInputsGiveImageMagicksDecoding) {
  expect_decodings({"lossy", "lossless", "alpha", "alpha_lossless", "animated"}, "photo_webp_", "webp", reads_webp,
                   "cubedither: WebP: this build reads no WebP images (build with libwebp-dev installed and "
                   "-DCUBEDITHER_WEBP=ON)\n");
}

// HEIC inputs (made by ImageMagick from the generator's picture at two
// qualities) give ImageMagick's own decoding in the exact run, from a file
// and a pipe; or the one report of a build without libheif.
TEST(Golden, HeicInputsGiveImageMagicksDecoding) {
  expect_decodings({"q90", "q40"}, "photo_heic_", "heic", reads_heic,
                   "cubedither: HEIC: this build reads no HEIC images (build with libheif-dev installed and "
                   "-DCUBEDITHER_HEIC=ON)\n");
}
