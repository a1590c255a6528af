// Checks a filter output against the slow reference before it is timed:
//   verify_output INPUT OUTPUT POWER RED GREEN BLUE
// The header exactly, the size, and every pixel of every 37th row and of
// the last row.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imagelib/vorlix.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_file.h"
#include "tests/support/reference_dither.h"

namespace {

[[noreturn]] void differs(const std::string& what) {
  std::fprintf(stderr, "verify_output: %s differs from the reference\n", what.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: verify_output INPUT OUTPUT POWER RED GREEN BLUE\n");
    return 2;
  }
  const read_result input = read_image_file(argv[1]);
  const image_rows& image = input.pixels;
  const std::uint32_t cols = input.cols, rows = input.rows, maxval = input.maxval;
  const auto number = [&](int i) { return static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 10)); };
  const std::uint32_t power = number(3), red = number(4), green = number(5), blue = number(6);
  const std::string out = read_file(argv[2]);
  const std::string header = "P6\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n" +
                             std::to_string(reference_cube_maxval(red, green, blue)) + "\n";
  const std::size_t row_bytes = 3 * std::size_t{cols};
  if (out.compare(0, header.size(), header) != 0) differs("the header");
  if (out.size() != header.size() + row_bytes * rows) differs("the size");
  std::size_t checked = 0;
  for (std::uint32_t r = 0; r < rows; r += (r + 37 < rows || r + 1 == rows) ? 37 : rows - 1 - r) {
    const std::string want = reference_row(image[r], cols, r, maxval, power, red, green, blue);
    if (out.compare(header.size() + row_bytes * r, row_bytes, want) != 0) {
      differs("row " + std::to_string(r));
    }
    ++checked;
  }
  std::printf("verify_output: %zu of %u rows match the reference\n", checked, rows);
  return 0;
}
