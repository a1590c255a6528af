// The binary with 1, 2, 4 and 8 worker threads: the same bytes for every kind
// of input and output, on images of several batches and PNG chunks.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "tests/run_program.h"
#include "tests/support/test_image.h"

namespace {

const std::string samples = CUBEDITHER_SOURCE_DIR "/samples/";

// 640 × 480: three batches of pixels, and two to four PNG chunks (under an
// emulator, which is slow, 384 × 384: two batches, the fewest that the run
// gives to workers).
std::string large_image() {
#ifdef CUBEDITHER_EMULATED
  const std::uint32_t cols = 384, rows = 384;
#else
  const std::uint32_t cols = 640, rows = 480;
#endif
  const std::string path = temp_path("threads-large.ppm");
  write_file(path, make_test_image(cols, rows, 255).file());
  return path;
}

struct threaded_case {
  const char* name;
  std::vector<std::string> args;  // before the input
  std::string input;              // "" for the large PPM
};

// A case as the test's listing and its failures name it.
void PrintTo(const threaded_case& c, std::ostream* out) { *out << c.name; }

void expect_same_for_every_count(const threaded_case& c, const std::string& input) {
  SCOPED_TRACE(c.name);
  std::vector<std::string> args = c.args;
  args.insert(args.begin(), {"-threads", "1"});
  args.push_back(input);
  const run_result one = run_cubedither(args);
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_FALSE(one.out.empty());
  for (const char* threads : {"2", "4", "8"}) {
    args[1] = threads;
    const run_result many = run_cubedither(args);
    EXPECT_EQ(many.status, 0) << threads << ": " << many.err;
    EXPECT_TRUE(many.out == one.out) << threads << " threads wrote other bytes";
  }
}

// Every kind of input and output; each is a test of its own, so that a
// parallel ctest spreads the sweep, which is long under an emulator.
std::vector<threaded_case> every_kind() {
  std::vector<threaded_case> cases = {
      {"the cube", {}, ""},
      {"linear light", {"-linear"}, ""},
      {"blue noise in linear light", {"-linear", "-bluenoise"}, ""},
      {"a palette", {"-palette", "epaper7"}, ""},
      {"a palette of greys (PGM)", {"-palette", "gray4"}, ""},
      {"-gray to a PBM", {"-gray", "2"}, ""},
      {"packed indexes", {"-palette", "epaper7", "-raw"}, ""},
      {"a palette of 216 colours, -nolinear", {"-palette", "web216", "-nolinear"}, ""},
      {"16-bit samples", {"-maxval", "1000"}, samples + "scan16.ppm"},
  };
#ifdef CUBEDITHER_PNG
  const std::vector<threaded_case> png_cases = {
      {"an indexed PNG", {"-png"}, ""},
      {"an indexed PNG of 4 bits", {"-png", "-palette", "cga16"}, ""},
      {"a grey PNG of 4 bits", {"-png", "-gray", "16"}, ""},
      {"an indexed PNG with a clear entry", {"-png", "-alpha"}, samples + "sprite.png"},
      {"an RGB PNG of two-byte indexes", {"-png", "-red", "17", "-green", "17", "-blue", "17"}, ""},
      {"an RGB PNG beyond two-byte indexes", {"-png", "-red", "300", "-green", "300", "-blue", "2"}, ""},
      {"a 16-bit RGBA PNG", {"-png", "-alpha", "-maxval", "1000", "-red", "50", "-green", "50", "-blue", "50"},
       samples + "sprite.png"},
      {"PNG in", {}, samples + "photo.png"},
      {"alpha kept", {"-alpha", "-palette", "pico8"}, samples + "sprite.png"},
  };
  cases.insert(cases.end(), png_cases.begin(), png_cases.end());
#endif
#ifdef CUBEDITHER_JPEG
  cases.push_back({"JPEG in, a palette out", {"-palette", "pico8"}, samples + "photo.jpg"});
#endif
  return cases;
}

// A case's name as a test name: its letters and digits, words joined by _.
std::string test_name(const testing::TestParamInfo<threaded_case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p) {
    const char c = *p;
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// The suite's fixture, whose parameter is the kind of run of the sweep.
class Threads : public testing::TestWithParam<threaded_case> {};

}  // namespace

TEST_P(Threads, EveryOutputIsTheSameWhateverTheirNumber) {
  const threaded_case& c = GetParam();
  expect_same_for_every_count(c, c.input.empty() ? large_image() : c.input);
}

INSTANTIATE_TEST_SUITE_P(, Threads, testing::ValuesIn(every_kind()), test_name);

TEST_F(Threads, AFaultOfTheInputIsReportedAsWithOneThread) {
  // A PPM cut short in its row 360, in the third batch, while the batch
  // before is dithered on the workers.
  const std::string bytes = make_test_image(640, 480, 255).file();
  const std::string cut = temp_path("threads-cut.ppm");
  write_file(cut, bytes.substr(0, bytes.size() * 3 / 4));
  for (const char* threads : {"1", "2", "4"}) {
    for (const char* output : {"-palette", "-png"}) {
      SCOPED_TRACE(testing::Message() << threads << " " << output);
      std::vector<std::string> args = {"-threads", threads, output};
      if (std::string(output) == "-palette") args.push_back("epaper7");
      args.push_back(cut);
#ifndef CUBEDITHER_PNG
      if (std::string(output) == "-png") continue;
#endif
      expect_failure(run_cubedither(args),
                     "cubedither: unexpected end of file in the image data, at row 360 of 480\n");
    }
  }
}


#if defined(__linux__)
TEST_F(Threads, TheDefaultOnOneProcessorWritesTheBytesOfOneThread) {
  if (run_shell("command -v taskset").status != 0) GTEST_SKIP() << "no taskset";
  // The first processor this test may run on.
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  int cpu = 0;
  while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &mask)) ++cpu;
  ASSERT_LT(cpu, CPU_SETSIZE);
  const std::string large = large_image();
  std::vector<threaded_case> cases = {
      {"the cube", {}, large},
      {"a palette", {"-palette", "epaper7"}, large},
      {"-gray to a PBM", {"-gray", "2"}, large},
  };
#ifdef CUBEDITHER_PNG
  cases.push_back({"PNG in, an indexed PNG out", {"-png"}, samples + "photo.png"});
  cases.push_back({"an indexed PNG", {"-png"}, large});
#endif
  for (const threaded_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string settings;
    for (const std::string& arg : c.args) settings += " " + arg;
    settings += " '" + c.input + "'";
    const run_result pinned =
        run_shell("taskset -c " + std::to_string(cpu) + " \"$CUBEDITHER\"" + settings);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"-threads", "1"});
    args.push_back(c.input);
    const run_result one = run_cubedither(args);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(pinned.status, 0) << pinned.err;
    EXPECT_TRUE(pinned.err.empty()) << pinned.err;
    EXPECT_TRUE(pinned.out == one.out) << "the default on one processor wrote other bytes";
  }
}
#endif
