// Faults that coincide: the binary reports the first in the order of the
// run (the input's faults before memory, the settings and the listing),
// with nothing on standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/oversized_claim.h"
#include "tests/support/test_image.h"
#include "tests/support/tiny_jpeg.h"

namespace {

struct coinciding {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string err;
};

}  // namespace

TEST(ReportOrder, TheInputsFaultComesFirst) {
  const std::string truncated = "P6 4 4 255\n" + std::string(20, '\x40');
  const std::string truncated_report =
      "cubedither: unexpected end of file in the image data, at row 2 of 4\n";
  std::string last_row_above = "P5 3 3 200\n" + std::string(8, '\x10') + "\xc9";
  const std::string claim = far_claim().size;
  const std::string claim_rows = far_claim().rows;
  const coinciding table[] = {
      {"truncated, bad power", {"-dim", "16"}, truncated, truncated_report},
      {"truncated, bad shade count", {"-red", "1"}, truncated, truncated_report},
      {"truncated, a cube that cannot be had",
       {"-red", "65536", "-green", "65536", "-blue", "65536"}, truncated, truncated_report},
      {"truncated, debug", {"-debug"}, truncated, truncated_report},
      {"truncated, the largest matrix", {"-dim", "15", "-debug"}, truncated, truncated_report},
      {"above the maxval in the last row, bad power", {"-dim", "16"}, last_row_above,
       "cubedither: a sample is above the maxval 200, at row 3 of 3\n"},
      {"hostile header, bad shade count", {"-green", "0"}, "P6 " + claim + " 255\n\1\2\3",
       "cubedither: unexpected end of file in the image data, at row 1 of " + claim_rows + "\n"},
      {"bad power with debug: no listing", {"-dim", "16", "-debug"},
       "P5 1 1 255\n\x80", "cubedither: Dithering matrix power 16 is too large.  Must be <= 15\n"},
      {"bad shade count before bad power", {"-dim", "16", "-blue", "1"}, "P5 1 1 255\n\x80",
       "cubedither: too few shades for blue, minimum of 2\n"},
  };
  for (const coinciding& c : table) {
    SCOPED_TRACE(c.name);
    const std::string path = temp_path("coinciding.pnm");
    write_file(path, c.input);
    run_options pipe;
    pipe.input = c.input;
    std::vector<std::string> named = c.args;
    named.push_back(path);
    for (const run_result& result : {run_cubedither(c.args, pipe), run_cubedither(named)}) {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, c.err);
    }
  }
}

// Memory that cannot be had comes after the input's faults: the palette's
// lists, and a progressive JPEG's coefficients. The limit is found for
// this build: the least address space in which the good input gets the
// out-of-memory report; the input cut short must then get its truncation.
TEST(ReportOrder, MemoryThatCannotBeHadComesAfterTheInputsFault) {
  if (!can_limit_memory()) GTEST_SKIP() << "no address-space limit under a sanitizer or emulator";
  const std::string palette = temp_path("four.ppm");
  write_file(palette, "P3 4 1 255 0 0 0 255 255 255 255 0 0 0 0 255\n");
  tiny_jpeg_layout progressive;
  progressive.progressive = true;
  progressive.width = progressive.height = 3000;
  struct memory_case {
    const char* name;
    std::vector<std::string> args;
    std::string good;
    std::string cut;
    std::string truncated_report;
    std::string memory_report;
  };
  std::vector<memory_case> table = {
      {"-palette", {"-palette", palette}, "P6 64 64 255\n" + std::string(64 * 64 * 3, '\x40'),
       "P6 64 64 255\n" + std::string(3000, '\x40'),
       "cubedither: unexpected end of file in the image data, at row 16 of 64\n",
       "cubedither: out of memory for an image of 64 by 64 pixels\n"},
      // The turn holds the input's raster; its report names the turned size.
      {"-rotate", {"-rotate", "90"}, "P6 1000 600 255\n" + std::string(1000 * 600 * 3, '\x40'),
       "P6 1000 600 255\n" + std::string(1000 * 300 * 3, '\x40'),
       "cubedither: unexpected end of file in the image data, at row 301 of 600\n",
       "cubedither: out of memory for an image of 600 by 1000 pixels\n"},
  };
#ifdef CUBEDITHER_JPEG
  const std::string jpeg = tiny_jpeg(progressive);
  table.push_back({"progressive JPEG", {}, jpeg, jpeg.substr(0, jpeg.size() / 2),
                   "cubedither: JPEG: Premature end of JPEG file\n",
                   "cubedither: out of memory for an image of 3000 by 3000 pixels\n"});
#endif
  for (const memory_case& c : table) {
    SCOPED_TRACE(c.name);
    const std::string good = temp_path("good-input");
    const std::string cut = temp_path("cut-input");
    write_file(good, c.good);
    write_file(cut, c.cut);
    std::vector<std::string> good_args = c.args, cut_args = c.args;
    good_args.push_back(good);
    cut_args.push_back(cut);
    bool found = false;
    for (int limit = 4000; limit <= 100000 && !found; limit += 1000) {
      run_options limited;
      limited.shell_prefix = "ulimit -v " + std::to_string(limit);
      if (run_cubedither(good_args, limited).err != c.memory_report) continue;
      found = true;
      SCOPED_TRACE(limited.shell_prefix);
      expect_failure(run_cubedither(cut_args, limited), c.truncated_report);
    }
    EXPECT_TRUE(found) << "no limit gave the out-of-memory report";
  }
}

// The thread count never changes a run, under an address-space limit too:
// workers share the main thread's malloc arena, and memory that workers
// cannot get is taken as one thread takes it. Each input of several
// batches, whole and cut short, gives with 64 threads what it gives with
// one, at limits far above the run's need (where each thread's own arena
// once took 64 MiB); a cut input gets its truncation at tight limits too.
TEST(ReportOrder, TheThreadCountNeverChangesTheRunUnderAMemoryLimit) {
  if (!can_limit_memory()) GTEST_SKIP() << "no address-space limit under a sanitizer or emulator";
  struct input {
    const char* name;
    std::string bytes;
    bool cut;
  };
  const std::string image = make_test_image(1000, 600, 255).file();
  std::vector<input> inputs = {{"a PPM", image, false},
                                {"a cut PPM", image.substr(0, image.size() / 2), true}};
#ifdef CUBEDITHER_JPEG
  tiny_jpeg_layout progressive;
  progressive.progressive = true;
  progressive.width = 1000;
  progressive.height = 600;
  const std::string jpeg = tiny_jpeg(progressive);
  inputs.push_back({"a progressive JPEG", jpeg, false});
  inputs.push_back({"a cut progressive JPEG", jpeg.substr(0, jpeg.size() / 2), true});
#endif
  std::vector<std::vector<std::string>> outputs = {{"-palette", "pico8"}};
#ifdef CUBEDITHER_PNG
  outputs.push_back({"-png"});
#endif
  for (const input& in : inputs) {
    const std::string path = temp_path("threads-limited");
    write_file(path, in.bytes);
    for (const std::vector<std::string>& output : outputs) {
      std::vector<int> limits = {100000, 800000, 1600000};
      if (in.cut) limits.insert(limits.end(), {20000, 40000});
      for (const int limit : limits) {
        SCOPED_TRACE(testing::Message() << in.name << " " << output.front() << " ulimit -v " << limit);
        run_options limited;
        limited.shell_prefix = "ulimit -v " + std::to_string(limit);
        std::vector<run_result> results;
        for (const char* threads : {"1", "64"}) {
          std::vector<std::string> args = {"-threads", threads};
          args.insert(args.end(), output.begin(), output.end());
          args.push_back(path);
          results.push_back(run_cubedither(args, limited));
        }
        EXPECT_EQ(results[1].status, results[0].status);
        EXPECT_EQ(results[1].err, results[0].err);
        EXPECT_TRUE(results[1].out == results[0].out) << "the outputs differ";
      }
    }
  }
}
