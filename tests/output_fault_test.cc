// Faults on the way out, and memory that cannot be had: never status 0.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/test_image.h"

namespace {

// A 1000 by 1000 image: its 3 MB of output outgrow any pipe buffer.
const std::string& large_input() {
  static const std::string path = [] {
    const std::string file = temp_path("large.ppm");
    write_file(file, make_test_image(1000, 1000, 255).file());
    return file;
  }();
  return path;
}

}  // namespace

TEST(OutputFaults, EachEndsTheRunWithItsStatusAndReport) {
  struct fault {
    const char* name;
    run_options options;
    int status;
    std::string err;
  };
  run_options closed_reader;
  closed_reader.close_stdout_reader = true;
  run_options closed_ignoring = closed_reader;
  closed_ignoring.shell_prefix = "trap '' PIPE";
  // The file size limit (100 blocks of 512 bytes) stops the write after
  // 51200 of 3 million bytes.
  run_options size_limited;
  size_limited.stdout_path = temp_path("partial.ppm");
  size_limited.shell_prefix = "trap '' XFSZ; ulimit -f 100";
  run_options full;
  full.stdout_path = "/dev/full";
  const fault table[] = {
      {"a closed pipe reader ends the run by SIGPIPE", closed_reader, 128 + SIGPIPE, ""},
      {"with SIGPIPE ignored it is reported", closed_ignoring, 1,
       "cubedither: error writing the output: Broken pipe\n"},
      {"a write error part way", size_limited, 1,
       "cubedither: error writing the output: File too large\n"},
      {"a full device", full, 1, "cubedither: error writing the output: No space left on device\n"},
  };
  std::vector<std::vector<std::string>> outputs = {{large_input()}};
#ifdef CUBEDITHER_PNG
  outputs.push_back({"-png", large_input()});
#endif
  for (const std::vector<std::string>& args : outputs) {
    for (const fault& f : table) {
      SCOPED_TRACE(testing::Message() << f.name << " " << args.front());
      const run_result result = run_cubedither(args, f.options);
      EXPECT_EQ(result.status, f.status);
      EXPECT_EQ(result.err, f.err);
    }
  }
}

namespace {

std::string grey_image(std::uint32_t side) {
  std::string bytes = "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
  for (std::uint32_t i = 0; i < side * side; ++i) bytes += static_cast<char>(i * 7 % 256);
  return bytes;
}

}  // namespace

TEST(ResourceLimits, MemoryFollowsTheHeldOutputOfAByteAPixel) {
  if (!can_limit_memory()) {
    GTEST_SKIP() << "the sanitizer or emulator needs more address space than the limit";
  }
  // 26 MB of address space: about half of what one 12-byte pixel array of
  // a 2000 by 2000 image takes, but room for the program, the libraries it
  // loads (libtiff brings six) and its held output, six times over.
  const std::string small = temp_path("four-megapixels.pgm");
  write_file(small, grey_image(2000));
  run_options limited;
  limited.shell_prefix = "ulimit -v 26000";
  const run_result result = run_cubedither({small}, limited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, run_cubedither({small}).out);

  // 16 megapixels cannot be held in as much: a one-line report.
  const std::string large = temp_path("sixteen-megapixels.pgm");
  write_file(large, grey_image(4000));
  const run_result failed = run_cubedither({large}, limited);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out.size(), 0u);
  EXPECT_EQ(failed.err, "cubedither: out of memory for an image of 4000 by 4000 pixels\n");
}

// A file size limit (200 blocks of 512 bytes) fails the write that passes
// it, with SIGXFSZ at its default: every output kind reports it, held
// output (written once the input is read) and output written as it is made
// (a file read twice, with -hold 0) alike.
TEST(ResourceLimits, AFileSizeLimitIsAWriteErrorForEveryOutput) {
  std::vector<std::vector<std::string>> outputs = {
      {},                                             // PPM of the cube's colours
      {"-red", "300", "-green", "300", "-blue", "2"},  // PPM beyond two-byte indexes
      {"-gray", "4"},                                 // PGM
      {"-gray", "2"},                                 // PBM
      {"-alpha"},                                     // PAM
      {"-raw"},
  };
#ifdef CUBEDITHER_PNG
  outputs.push_back({"-png"});
  outputs.push_back({"-png", "-red", "300", "-green", "300", "-blue", "2"});
#endif
  run_options limited;
  limited.stdout_path = temp_path("limited-output");
  limited.shell_prefix = "ulimit -f 200";
  for (const char* hold : {"64", "0"}) {
    for (const std::vector<std::string>& output : outputs) {
      std::vector<std::string> args = {"-hold", hold};
      args.insert(args.end(), output.begin(), output.end());
      args.push_back(large_input());
      SCOPED_TRACE(testing::Message() << "-hold " << hold << " " << (output.empty() ? "" : output.front()));
      const run_result result = run_cubedither(args, limited);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "cubedither: error writing the output: File too large\n");
    }
  }
}

// Rows are held as their data arrives, whatever width the header claims:
// 23 bytes that claim a row of 4294967295 pixels (150 million in a 32-bit
// address space, which takes no more) get their truncation in a few MiB,
// through every writer.
TEST(ResourceLimits, AClaimedWidthTakesNoMemoryBeforeItsData) {
  const std::string width = sizeof(std::size_t) == 8 ? "4294967295" : "150000000";
  const std::string claim = "P6 " + width + " 1 255\n\1\2\3";
  std::vector<std::vector<std::string>> outputs = {
      {}, {"-palette", "pico8"}, {"-gray", "4"}, {"-gray", "2"}, {"-raw"}, {"-alpha"},
      {"-red", "300", "-green", "300", "-blue", "300", "-maxval", "65535"},
  };
#ifdef CUBEDITHER_PNG
  for (const std::vector<std::string>& more :
       std::vector<std::vector<std::string>>{{"-png"},
                                             {"-png", "-palette", "pico8"},
                                             {"-png", "-gray", "4"},
                                             {"-png", "-alpha"},
                                             {"-png", "-red", "300", "-green", "300", "-blue", "300",
                                              "-maxval", "65535", "-alpha"}}) {
    outputs.push_back(more);
  }
#endif
  for (const std::vector<std::string>& output : outputs) {
    SCOPED_TRACE(testing::Message() << (output.empty() ? "the cube" : output.front()) << " "
                                    << (output.size() > 1 ? output[1] : ""));
    for (const char* threads : {"1", "64"}) {
      run_options pipe;
      pipe.input = claim;
      if (can_limit_memory()) pipe.shell_prefix = "ulimit -v 32768";
      std::vector<std::string> args = {"-threads", threads};
      args.insert(args.end(), output.begin(), output.end());
      expect_failure(run_cubedither(args, pipe),
                     "cubedither: unexpected end of file in the image data, at row 1 of 1\n");
    }
  }
}
