// The tone options run through the real binary: at 1 they change no byte
// of any run, -saturation 0 leaves only greys, the output does not depend
// on the thread count, and each misuse is one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/decoded_image.h"
#include "tests/support/test_image.h"

namespace {

// The directory of sample images in the source tree. Paths are built by appending a file name to
// it.
const std::string samples = CUBEDITHER_SOURCE_DIR "/samples/";

// The temporary file is named by its size and maxval, so calls with the same arguments reuse one
// path and rewrite the same generated image.
std::string photo(std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval = 255) {
  const std::string path = temp_path("tone-" + std::to_string(cols) + "x" + std::to_string(rows) + "-" +
                                     std::to_string(maxval) + ".ppm");
  write_file(path, make_test_image(cols, rows, maxval).file());
  return path;
}

// 640 × 480, several batches on workers (384 × 384 under an emulator).
std::string large_photo() {
#ifdef CUBEDITHER_EMULATED
  return photo(384, 384);
#else
  return photo(640, 480);
#endif
}

// The new options go before `args`, so they come ahead of the input path that ends each case's
// arguments.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.begin(), more.begin(), more.end());
  return args;
}

// A named run of the binary. Its args end with the input path, and the `with` helper puts tone
// options in front of them.
struct tone_case {
  const char* name;
  std::vector<std::string> args;  // with the input
};

}  // namespace

// Each case is run plain, then again with all four tone factors at 1. The factors are given once
// by their full names and once by their short names, with spellings of one such as "1.0", "01",
// "1.000000" and "1.". The bytes must match the plain run, and nothing may be written to the error
// output.
TEST(ToneRun, FactorsOfOneWriteWhatNoneWrite) {
  const std::string image = photo(37, 23);
  const std::string deep = photo(37, 23, 1000);
  const std::string sprite = temp_path("tone-sprite.pam");
  // A 3 by 1 image with four samples per pixel. The first pixel has alpha 0, the second 255 and
  // the third 128. The explicit length of 12 keeps the leading zero bytes that would otherwise end
  // the string literal.
  write_file(sprite, "P7\nWIDTH 3\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" +
                         std::string("\0\0\0\0\xff\x80\x20\xff\x10\x90\x10\x80", 12));
  std::vector<tone_case> cases = {
      {"the cube", {image}},
      {"the exact cube", {"-dim", "0", "-red", "256", "-green", "256", "-blue", "256", image}},
      {"linear light", {"-linear", "-red", "2", "-green", "2", "-blue", "2", image}},
      {"-gray 2", {"-gray", "2", image}},
      {"a palette", {"-palette", "epaper7", image}},
      {"its preview", {"-palette", "#202020=#000@3,#e0e0e0=#fff@1,#c03030=#f00@2", "-preview", image}},
      {"packed indexes", {"-palette", "bw", "-raw", image}},
      {"16-bit samples", {"-maxval", "1000", "-red", "11", deep}},
      {"alpha kept", {"-alpha", "-palette", "pico8", sprite}},
      {"a panel", {"-panel", "trmnl", photo(800, 480)}},
  };
#ifdef CUBEDITHER_PNG
  cases.push_back({"PNG in and out", {"-png", samples + "photo.png"}});
#endif
  for (const tone_case& c : cases) {
    SCOPED_TRACE(c.name);
    const run_result plain = run_cubedither(c.args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const std::vector<std::string>& ones :
         {std::vector<std::string>{"-saturation", "1", "-contrast", "1", "-brightness", "1", "-gamma", "1"},
          std::vector<std::string>{"-sat", "1.0", "-con", "01", "-bri", "1.000000", "-gam", "1."}}) {
      const run_result toned = run_cubedither(with(c.args, ones));
      EXPECT_EQ(toned.status, 0) << toned.err;
      EXPECT_TRUE(toned.out == plain.out) << ones[1] << ": other bytes";
      EXPECT_EQ(toned.err, "");
    }
  }
  // From a pipe too.
  run_options piped;
  // The generated image is the same one written to `image`, so the run from a pipe must match the
  // run from that file.
  piped.input = make_test_image(37, 23, 255).file();
  EXPECT_EQ(run_cubedither({"-sat", "1", "-gam", "1"}, piped).out, run_cubedither({image}).out);
}

TEST(ToneRun, NoSaturationLeavesOnlyGreys) {
  const std::vector<tone_case> cases = {
      {"8 bits", {photo(61, 41)}},
      {"8 bits, with contrast", {"-contrast", "1.7", photo(61, 41)}},
      {"16 bits", {photo(61, 41, 65535)}},
      {"on workers", {"-threads", "4", large_photo()}},
  };
  for (const tone_case& c : cases) {
    SCOPED_TRACE(c.name);
    const run_result out = run_cubedither(
        with(c.args, {"-saturation", "0", "-dim", "0", "-red", "256", "-green", "256", "-blue", "256"}));
    ASSERT_EQ(out.status, 0) << out.err;
    const decoded_image image = decode_image(out.out);
    ASSERT_FALSE(image.pixels.empty());
    std::size_t colors = 0, levels = 0;
    std::vector<bool> seen(256);
    for (const rgb_pixel& p : image.pixels) {
      // The comparison adds 1 for each pixel whose three samples are not all equal.
      colors += p.red != p.green || p.green != p.blue;
      // Each distinct red sample adds one level, however many pixels share it.
      if (!seen[p.red]) levels += 1;
      seen[p.red] = true;
    }
    EXPECT_EQ(colors, 0u);
    EXPECT_GT(levels, 50u);  // greys of many levels, not one
    // The input has colours.
    const run_result plain =
        run_cubedither(with(c.args, {"-dim", "0", "-red", "256", "-green", "256", "-blue", "256"}));
    // The same run without -saturation 0 must differ, which shows that the option changed
    // something.
    EXPECT_TRUE(plain.out != out.out);
  }
}

TEST(ToneRun, ThreadsGiveTheSameBytes) {
  const std::string large = large_photo();
  // A 65535-maxval photo, so the "16 bits" case runs with two-byte samples.
  const std::string deep = photo(320, 450, 65535);
  const std::vector<tone_case> cases = {
      {"saturation, the cube", {"-saturation", "1.3", large}},
      {"contrast and saturation, a palette", {"-contrast", "1.4", "-saturation", "0.6", "-palette", "epaper7", large}},
      {"gamma, -gray 2", {"-gamma", "1.8", "-gray", "2", large}},
      {"brightness, packed indexes", {"-brightness", "1.2", "-palette", "pico8", "-raw", large}},
      {"all four, 16 bits", {"-bri", "0.9", "-gam", "1.2", "-con", "1.1", "-sat", "1.5", "-maxval", "65535", deep}},
  };
  for (const tone_case& c : cases) {
    SCOPED_TRACE(c.name);
    const run_result one = run_cubedither(with(c.args, {"-threads", "1"}));
    ASSERT_EQ(one.status, 0) << one.err;
#ifdef CUBEDITHER_EMULATED
    const std::vector<const char*> counts = {"4"};  // slow under the emulator
#else
    const std::vector<const char*> counts = {"2", "4"};
#endif
    for (const char* threads : counts) {
      const run_result many = run_cubedither(with(c.args, {"-threads", threads}));
      EXPECT_EQ(many.status, 0) << many.err;
      EXPECT_TRUE(many.out == one.out) << threads << " threads wrote other bytes";
    }
    // The tone changed the output.
    std::vector<std::string> untoned;
    // Removes every tone option together with its value. rfind(prefix, 0) == 0 tests whether the
    // argument starts with the prefix, so both long and short names match, and ++i skips the value
    // that follows.
    for (std::size_t i = 0; i < c.args.size(); ++i) {
      const std::string& arg = c.args[i];
      const bool tone = arg.rfind("-sat", 0) == 0 || arg.rfind("-con", 0) == 0 ||
                        arg.rfind("-bri", 0) == 0 || arg.rfind("-gam", 0) == 0;
      if (tone) {
        ++i;
      } else {
        untoned.push_back(arg);
      }
    }
    // The run without the tone options must write other bytes, so the case does exercise the tone.
    EXPECT_TRUE(run_cubedither(untoned).out != one.out);
  }
}

TEST(ToneRun, GammaLightensABlackAndWhitePrint) {
  // The share of black pixels of -palette bw falls as the gamma rises.
  const std::string image = photo(96, 64);
  // The first share must be below 1.0, so even at gamma 1 not every pixel may be black.
  double last = 1.0;
  for (const char* gamma : {"1", "1.5", "2.2"}) {
    const run_result out = run_cubedither({"-gamma", gamma, "-palette", "bw", image});
    ASSERT_EQ(out.status, 0) << out.err;
    const decoded_image bw = decode_image(out.out);
    std::size_t black = 0;
    // With the bw palette, a red sample of 0 marks a black pixel.
    for (const rgb_pixel& p : bw.pixels) black += p.red == 0;
    const double share = static_cast<double>(black) / bw.pixels.size();
    // Each higher gamma must give a strictly smaller share of black pixels than the gamma before
    // it.
    EXPECT_LT(share, last) << gamma;
    last = share;
  }
  // The shortest forms are the options.
  EXPECT_EQ(run_cubedither({"-gam", "1.5", image}).out, run_cubedither({"-gamma", "1.5", image}).out);
  EXPECT_EQ(run_cubedither({"-sat", "1.5", "-con", "0.8", "-bri", "1.1", image}).out,
            run_cubedither({"-saturation", "1.5", "-contrast", "0.8", "-brightness", "1.1", image}).out);
}

TEST(ToneRun, MisusesAreOneLine) {
  const std::string image = photo(5, 3);
  // An unknown option, an unfinished option or a missing value gives this usage line instead of a
  // specific message.
  const std::string usage =
      "usage: cubedither [-dim <num>] [-red <num>] [-green <num>] [-blue <num>] [ppmfile]\n";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } table[] = {
      {{"-saturation", "-1", image}, "cubedither: -saturation -1: not a decimal from 0 to 100 (such as 1.3)\n"},
      {{"-con", "abc", image}, "cubedither: -contrast abc: not a decimal from 0 to 100 (such as 1.3)\n"},
      {{"-bri", "1e2", image}, "cubedither: -brightness 1e2: not a decimal from 0 to 100 (such as 1.3)\n"},
      {{"-sat", "101", image}, "cubedither: -saturation 101: not a decimal from 0 to 100 (such as 1.3)\n"},
      {{"-sat", "1.2345678", image},
       "cubedither: -saturation 1.2345678: not a decimal from 0 to 100 (such as 1.3)\n"},
      {{"-sat", "", image}, "cubedither: -saturation : not a decimal from 0 to 100 (such as 1.3)\n"},
      {{"-gamma", "0", image}, "cubedither: -gamma 0: not a decimal above 0 and at most 100 (such as 1.8)\n"},
      {{"-gam", "-0.5", image}, "cubedither: -gamma -0.5: not a decimal above 0 and at most 100 (such as 1.8)\n"},
      // Option faults come first, in the order given, before the file.
      {{"-sat", "x", "-zzz", image}, "cubedither: -saturation x: not a decimal from 0 to 100 (such as 1.3)\n"},
      {{"-zzz", "-sat", "x", image}, usage},
      {{"-gam", "0", "no-such-file.ppm"}, "cubedither: -gamma 0: not a decimal above 0 and at most 100 (such as 1.8)\n"},
      {{"-sa", "1", image}, usage},
      {{image, "-sat"}, usage},
      {{"-sat"}, usage},
  };
  // Each row must fail with exactly its one message. The trace names its first two arguments.
  for (const auto& row : table) {
    SCOPED_TRACE(row.args[0] + " " + (row.args.size() > 1 ? row.args[1] : ""));
    expect_failure(run_cubedither(row.args), row.message);
  }
}
