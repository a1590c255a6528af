// Malformed, truncated and oversized inputs through the binary, from a file
// and from a pipe: each ends with status 1, its one-line report and nothing
// on standard output, within bounded memory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/malformed_inputs.h"

namespace {

// Malformed input gets no more memory than this (KiB of address space):
// enough for the program, far from enough for any image the headers claim.
const char* const memory_limit = "ulimit -v 40000";

}  // namespace

TEST(HostileInput, EachFailsWithItsReportFromAFileAndAPipe) {
  for (const malformed_input& h : malformed_inputs()) {
    SCOPED_TRACE(h.name);
    const std::string expected = "cubedither: " + h.report + "\n";
    const std::string path = temp_path("hostile.pnm");
    write_file(path, h.bytes);
    run_options file;
    run_options pipe;
    pipe.input = h.bytes;
    if (can_limit_memory()) file.shell_prefix = pipe.shell_prefix = memory_limit;
    for (const run_result& result : {run_cubedither({path}, file), run_cubedither({}, pipe)}) {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, expected);
    }
  }
}

TEST(HostileInput, EachAsAPaletteFailsWithItsReportAfterThePalettesName) {
  const std::string image = temp_path("good.pgm");
  write_file(image, "P2 2 1 255 0 255\n");
  for (const malformed_input& h : malformed_inputs()) {
    SCOPED_TRACE(h.name);
    const std::string path = temp_path("hostile-palette.pnm");
    write_file(path, h.bytes);
    run_options limited;
    if (can_limit_memory()) limited.shell_prefix = memory_limit;
    const run_result result = run_cubedither({"-palette", path, image}, limited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // A palette in a format no build reads is converted to a file.
    std::string report = h.report;
    const std::size_t hint = report.find("; convert it first: ");
    if (hint != std::string::npos) {
      report = report.substr(0, hint) + "; convert it first: convert " + path + " " +
               path.substr(0, path.size() - 4) + ".ppm";
    }
    EXPECT_EQ(result.err, "cubedither: palette " + path + ": " + report + "\n");
  }
}

TEST(HostileInput, OddButValidInputIsRead) {
  // Comments where the header allows white space, in the plain raster too;
  // bitmap padding bits set; a second image after the first; bytes after
  // the raster.
  struct odd {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  const auto raw = [](const char* text, std::size_t size) { return std::string(text, size); };
  const odd table[] = {
      {"comments", "P2#a\n1#b\n#c\n2 #d\n8#e\n0 # sample\n8\n",
       "P6\n1 2\n8\n" + raw("\0\0\0\10\10\10", 6)},
      {"padding bits", "P4 1 2\n\x7f\xff", "P6\n1 2\n8\n" + raw("\10\10\10\0\0\0", 6)},
      {"two images", raw("P5 1 1 1\n\0P5 1 1 1\n\1", 20), "P6\n1 1\n8\n" + raw("\0\0\0", 3)},
  };
  for (const odd& o : table) {
    SCOPED_TRACE(o.name);
    run_options pipe;
    pipe.input = o.bytes;
    const run_result result = run_cubedither({"-dim", "0"}, pipe);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, o.expected);
  }
}

TEST(HostileInput, UnreadableInputs) {
  {
    const run_result directory = run_cubedither({"/"});
    EXPECT_EQ(directory.status, 1);
    EXPECT_EQ(directory.out, "");
    EXPECT_EQ(directory.err, "cubedither: cannot open /: Is a directory\n");
  }
  if (geteuid() != 0) {
    const std::string path = temp_path("unreadable.ppm");
    write_file(path, "P6 1 1 255\n\1\2\3");
    chmod(path.c_str(), 0);
    const run_result result = run_cubedither({path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "cubedither: cannot open " + path + ": Permission denied\n");
  }
  // A file that opens but cannot be read.
  const run_result result = run_cubedither({"/proc/self/mem"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "cubedither: error reading the input: Input/output error\n");
}
