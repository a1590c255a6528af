// Faults that coincide: the binary reports the first in the order of the
// run (the input's faults before memory, the settings and the listing),
// with nothing on standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/run_program.h"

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
  // A claim far beyond the input that still fits in the address space.
  const bool large_address_space = sizeof(std::size_t) == 8;
  const std::string claim = large_address_space ? "60000 60000" : "20000 8000";
  const std::string claim_rows = large_address_space ? "60000" : "8000";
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
