// -batch on real files: each output the bytes of the input's single run,
// whatever the thread count; failing inputs reported by name while the
// others are written; faults of the batch itself before any image.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/test_image.h"

namespace {

const std::string samples = CUBEDITHER_SOURCE_DIR "/samples/";
// The usage line the program prints when a batch is given no inputs.
const std::string usage =
    "usage: cubedither [-dim <num>] [-red <num>] [-green <num>] [-blue <num>] [ppmfile]\n";

// A new empty directory in the test's temporary directory.
std::string fresh_dir(const std::string& name) {
  const std::string path = temp_path(name);
  // Removes what an earlier run left, so each listing shows only this run's files.
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

// The names in `dir`, sorted, hidden ones (temporary outputs) too.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  // directory_iterator gives no order, hence the sort below.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The inputs every case reads: two generated PPMs (one of two batches, so
// that a single run would take workers), 16-bit samples, and PNG and JPEG
// where the build reads them.
std::vector<std::string> batch_inputs() {
  const std::string dir = fresh_dir("batch-inputs");
  const std::string large = dir + "/large.ppm";
  const std::string small = dir + "/small.ppm";
  write_file(large, make_test_image(384, 384, 255).file());
  write_file(small, make_test_image(37, 11, 255).file());
  std::vector<std::string> inputs = {large, small, samples + "scan16.ppm"};
#ifdef CUBEDITHER_PNG
  inputs.push_back(samples + "sprite.png");
#endif
#ifdef CUBEDITHER_JPEG
  inputs.push_back(samples + "photo.jpg");
#endif
  return inputs;
}

std::string stem_of(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// One output setting: its arguments, the extension each output should get, and whether the case
// needs PNG support.
struct batch_case {
  const char* name;
  std::vector<std::string> args;
  const char* extension;
  bool needs_png = false;
};

}  // namespace

// Every input is first run alone to standard output. At each thread count, the batch must then
// write exactly those bytes under the input's stem with the case's extension, and nothing else,
// into the directory.
TEST(Batch, EachOutputIsItsSingleRunWhateverTheThreads) {
  const std::vector<std::string> inputs = batch_inputs();
  const std::vector<batch_case> cases = {
      {"the cube", {}, "ppm"},
      {"a palette", {"-palette", "epaper7"}, "ppm"},
      {"a palette of greys", {"-palette", "gray4"}, "pgm"},
      {"-gray 2", {"-gray", "2"}, "pbm"},
      {"packed indexes", {"-palette", "epaper7", "-raw"}, "raw"},
      {"alpha kept", {"-alpha", "-palette", "pico8"}, "pam"},
      {"a BMP", {"-bmp", "-palette", "cga16"}, "bmp"},
      {"a panel's buffer", {"-panel", "waveshare-7in3e"}, "raw"},
      {"an indexed PNG", {"-png", "-palette", "epaper7"}, "png", true},
      {"an RGB PNG", {"-png", "-red", "17", "-green", "17", "-blue", "17"}, "png", true},
  };
  for (const batch_case& c : cases) {
    SCOPED_TRACE(c.name);
#ifndef CUBEDITHER_PNG
    // Without PNG support the PNG cases are skipped, not expected to fail.
    if (c.needs_png) continue;
#endif
    std::vector<std::string> singles;
    std::vector<std::string> expected_names;
    for (const std::string& input : inputs) {
      std::vector<std::string> args = c.args;
      args.push_back(input);
      const run_result single = run_cubedither(args);
      ASSERT_EQ(single.status, 0) << input << ": " << single.err;
      singles.push_back(single.out);
      expected_names.push_back(stem_of(input) + "." + c.extension);
    }
    // Sorted to match names_in's sorted listing.
    std::sort(expected_names.begin(), expected_names.end());
#ifdef CUBEDITHER_EMULATED
    const std::vector<const char*> thread_counts = {"1", "4"};  // slow under the emulator
#else
    const std::vector<const char*> thread_counts = {"1", "2", "4"};
#endif
    for (const char* threads : thread_counts) {
      SCOPED_TRACE(threads);
      const std::string dir = fresh_dir("batch-out");
      std::vector<std::string> args = c.args;
      // The settings come first, then -threads and -batch with its directory, then the inputs, as
      // on a command line.
      args.insert(args.end(), {"-threads", threads, "-batch", dir});
      args.insert(args.end(), inputs.begin(), inputs.end());
      const run_result batch = run_cubedither(args);
      EXPECT_EQ(batch.status, 0);
      // When every input succeeds, the batch writes nothing on standard output or standard error.
      EXPECT_EQ(batch.out, "");
      EXPECT_EQ(batch.err, "");
      EXPECT_EQ(names_in(dir), expected_names);
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string written = dir + "/" + stem_of(inputs[i]) + "." + c.extension;
        // EXPECT_TRUE keeps the binary contents out of the failure message.
        EXPECT_TRUE(read_file(written) == singles[i]) << written << " differs from its single run";
      }
    }
  }
}

// The inputs are a whole image, the same bytes cut to three quarters, text under a .jpg name, a
// path never written, and a small image last. The expected report joins each failing single run's
// report in input order.
TEST(Batch, AFailingInputIsReportedByNameAndTheOthersAreWritten) {
  const std::string in = fresh_dir("batch-mixed");
  const std::string good = in + "/good.ppm";
  const std::string cut = in + "/cut.ppm";
  const std::string junk = in + "/junk.jpg";
  const std::string missing = in + "/missing.ppm";
  const std::string last = in + "/last.ppm";
  const std::string bytes = make_test_image(384, 384, 255).file();
  write_file(good, bytes);
  write_file(cut, bytes.substr(0, bytes.size() * 3 / 4));
  write_file(junk, "not an image\n");
  write_file(last, make_test_image(5, 3, 255).file());
  const std::vector<std::string> inputs = {good, cut, junk, missing, last};
  for (const char* output : {"-palette", "-png"}) {
#ifndef CUBEDITHER_PNG
    if (std::string(output) == "-png") continue;
#endif
    const std::string extension = std::string(output) == "-png" ? ".png" : ".ppm";
    // Each report is its single run's, the input's name after the program's.
    std::string expected_err;
    std::vector<std::string> singles;
    for (const std::string& input : inputs) {
      std::vector<std::string> args = {output};
      if (std::string(output) == "-palette") args.push_back("epaper7");
      args.push_back(input);
      const run_result single = run_cubedither(args);
      singles.push_back(single.out);
      if (single.status != 0) {
        // Every single failure must start with "cubedither: ". substr(12) drops those 12
        // characters so that the input's path can be put between the prefix and the rest.
        ASSERT_EQ(single.err.rfind("cubedither: ", 0), 0u);
        expected_err += "cubedither: " + input + ": " + single.err.substr(12);
      }
    }
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(testing::Message() << output << " " << threads);
      const std::string dir = fresh_dir("batch-mixed-out");
      std::vector<std::string> args = {"-threads", threads, output};
      if (std::string(output) == "-palette") args.push_back("epaper7");
      args.insert(args.end(), {"-batch", dir});
      args.insert(args.end(), inputs.begin(), inputs.end());
      // expected_err is in input order, so the 4-thread batch is held to that order too.
      expect_failure(run_cubedither(args), expected_err);
      // No temporary output is left behind.
      EXPECT_EQ(names_in(dir), (std::vector<std::string>{"good" + extension, "last" + extension}));
      // singles[0] and singles[4] are the runs of good and last, the two inputs that succeed.
      EXPECT_TRUE(read_file(dir + "/good" + extension) == singles[0]);
      EXPECT_TRUE(read_file(dir + "/last" + extension) == singles[4]);
    }
  }
}

// Faults of the batch as a whole: a missing output path, an output path that is not a directory,
// two inputs with one stem, no inputs, and standard input given as an input.
TEST(Batch, FaultsOfTheBatchComeBeforeAnyImageAndWriteNothing) {
  const std::string in = fresh_dir("batch-faults-in");
  const std::string a = in + "/a.ppm";
  write_file(a, make_test_image(5, 3, 255).file());
  std::filesystem::create_directories(in + "/other");
  const std::string other_a = in + "/other/a.pgm";
  write_file(other_a, "P5\n1 1\n255\n\x80");
  const std::string dir = fresh_dir("batch-faults-out");
  expect_failure(run_cubedither({"-batch", in + "/none", a}),
                 "cubedither: -batch " + in + "/none: No such file or directory\n");
  expect_failure(run_cubedither({"-batch", a, a}), "cubedither: -batch " + a + ": Not a directory\n");
  // a.ppm and other/a.pgm share the stem a, so both would be written under one name.
  expect_failure(run_cubedither({"-batch", dir, a, other_a}),
                 "cubedither: -batch: " + a + " and " + other_a + " would both be written as a\n");
  expect_failure(run_cubedither({"-batch", dir}), usage);
  expect_failure(run_cubedither({"-batch", dir, a, "-"}),
                 "cubedither: -batch: the inputs are files; standard input (-) cannot be one\n");
  // Faults of the settings, which every image would have: reported once.
  expect_failure(run_cubedither({"-red", "1", "-batch", dir, a, in + "/missing.ppm"}),
                 "cubedither: too few shades for red, minimum of 2\n");
  // For settings the library refuses, the batch's report must be whatever the single run reports.
  expect_failure(run_cubedither({"-palette", "epaper7", "-bits", "2", "-raw", "-batch", dir, a}),
                 run_cubedither({"-palette", "epaper7", "-bits", "2", "-raw", a}).err);
  expect_failure(run_cubedither({"-palette", "nosuchpalette", "-batch", dir, a}),
                 run_cubedither({"-palette", "nosuchpalette", a}).err);
  // None of these failing runs left a file in the output directory.
  EXPECT_TRUE(names_in(dir).empty());
}

// -debug lists the matrix on standard error. With two inputs, the batch's error output must equal
// one single run's, so the matrix is listed once, and both images are still written.
TEST(Batch, TheMatrixIsListedOnce) {
  const std::string in = fresh_dir("batch-debug-in");
  write_file(in + "/a.ppm", make_test_image(5, 3, 255).file());
  write_file(in + "/b.ppm", make_test_image(7, 2, 255).file());
  const std::string dir = fresh_dir("batch-debug-out");
  const run_result listed = run_cubedither({"-debug", "-dim", "1", "-batch", dir, in + "/a.ppm", in + "/b.ppm"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, "");
  EXPECT_EQ(listed.err, run_cubedither({"-debug", "-dim", "1", in + "/a.ppm"}).err);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.ppm", "b.ppm"}));
}
