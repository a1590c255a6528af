// Faults on the way out, and memory that cannot be had: never status 0.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/run_program.h"

namespace {

// A 1000 by 1000 image: its 3 MB of output outgrow any pipe buffer.
const std::string& large_input() {
  static const std::string path = [] {
    std::string bytes = "P6\n1000 1000\n255\n";
    for (int i = 0; i < 1000 * 1000; ++i) {
      bytes += static_cast<char>(i % 256);
      bytes += static_cast<char>(i / 1000 % 256);
      bytes += static_cast<char>(i * 7 % 256);
    }
    const std::string file = temp_path("large.ppm");
    write_file(file, bytes);
    return file;
  }();
  return path;
}

}  // namespace

TEST(OutputFaults, AClosedPipeReaderEndsTheRunBySigpipe) {
  run_options closed;
  closed.close_stdout_reader = true;
  const run_result result = run_cubedither({large_input()}, closed);
  EXPECT_EQ(result.status, 128 + SIGPIPE);
  EXPECT_EQ(result.err, "");
}

TEST(OutputFaults, AClosedPipeReaderWithSigpipeIgnoredIsReported) {
  run_options closed;
  closed.close_stdout_reader = true;
  closed.shell_prefix = "trap '' PIPE";
  const run_result result = run_cubedither({large_input()}, closed);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "cubedither: error writing the output: Broken pipe\n");
}

TEST(OutputFaults, AWriteErrorPartWayIsReported) {
  // The file size limit (100 blocks of 512 bytes) stops the write after
  // 51200 of 3 million bytes.
  run_options limited;
  limited.stdout_path = temp_path("partial.ppm");
  limited.shell_prefix = "trap '' XFSZ; ulimit -f 100";
  const run_result result = run_cubedither({large_input()}, limited);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "cubedither: error writing the output: File too large\n");
}

TEST(OutputFaults, AFullDeviceIsReported) {
  run_options full;
  full.stdout_path = "/dev/full";
  const run_result result = run_cubedither({large_input()}, full);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "cubedither: error writing the output: No space left on device\n");
}

namespace {

std::string grey_image(std::uint32_t side) {
  std::string bytes = "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
  for (std::uint32_t i = 0; i < side * side; ++i) bytes += static_cast<char>(i * 7 % 256);
  return bytes;
}

}  // namespace

TEST(ResourceLimits, MemoryFollowsTheHeldOutputOfAByteAPixel) {
#if defined(CUBEDITHER_SANITIZED) || defined(CUBEDITHER_EMULATED)
  GTEST_SKIP() << "the sanitizer or emulator needs more address space than the limit";
#endif
  // 16 MB of address space: a quarter of what one 12-byte pixel array of
  // a 2000 by 2000 image takes, but four times its held output.
  const std::string small = temp_path("four-megapixels.pgm");
  write_file(small, grey_image(2000));
  run_options limited;
  limited.shell_prefix = "ulimit -v 16000";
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
