// Compares images between our reader and ImageMagick's:
//   interop_check read FILE RGB16   FILE, read by our reader and scaled to
//                                   16 bits as ImageMagick scales, equals
//                                   RGB16 (its "-depth 16 rgb:" rendering)
//   interop_check meant FILE RGB8   each sample v of FILE (maxval m) lies
//                                   within one step of ⌊v × 255 / m⌋ in
//                                   RGB8 (its "-depth 8 rgb:" rendering)
//   interop_check scaled FILE RGB   each sample v of FILE (maxval m) is
//                                   round(v × 255 / m) in RGB, its "-depth 8
//                                   rgb:" rendering (m up to 255), or
//                                   round(v × 65535 / m) in its "-depth 16"
//                                   one (m above): what -png writes
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imagelib/vorlix.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_file.h"

int main(int argc, char** argv) {
  const std::string mode = argc == 4 ? argv[1] : "";
  if (mode != "read" && mode != "meant" && mode != "scaled") {
    std::fprintf(stderr, "usage: interop_check read|meant|scaled FILE RGB\n");
    return 2;
  }
  const read_result input = read_image_file(argv[2]);
  const image_rows& image = input.pixels;
  const std::uint32_t cols = input.cols, rows = input.rows, maxval = input.maxval;
  const bool sixteen = mode == "read" || (mode == "scaled" && maxval > 255);
  const std::string theirs = read_file(argv[3]);
  const std::size_t bytes_per_sample = sixteen ? 2 : 1;
  if (theirs.size() != std::size_t{cols} * rows * 3 * bytes_per_sample) {
    std::fprintf(stderr, "%s: ImageMagick gives %zu bytes for %u by %u pixels\n", argv[2],
                 theirs.size(), cols, rows);
    return 1;
  }
  std::size_t at = 0;
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) {
      for (const std::uint32_t v : {image[r][c].red, image[r][c].green, image[r][c].blue}) {
        const auto* p = reinterpret_cast<const unsigned char*>(theirs.data()) + at;
        at += bytes_per_sample;
        bool same;
        long want;
        const long got = sixteen ? p[0] << 8 | p[1] : p[0];
        if (mode == "scaled") {
          const std::uint64_t top = sixteen ? 65535 : 255;
          want = static_cast<long>((2 * top * v + maxval) / (2 * std::uint64_t{maxval}));
          same = want == got;
        } else if (sixteen) {
          // ImageMagick's scaling to its 16-bit quantum, rounded.
          want = static_cast<long>((65535.0 * v) / maxval + 0.5);
          same = want == got;
        } else {
          want = static_cast<long>(std::uint64_t{v} * 255 / maxval);
          same = std::labs(want - got) <= 1;
        }
        if (!same) {
          std::fprintf(stderr, "%s: row %u column %u: sample %u of maxval %u is %ld there, %ld here\n",
                       argv[2], r, c, v, maxval, got, want);
          return 1;
        }
      }
    }
  }
  std::printf("%s: %u by %u, maxval %u: same pixels\n", argv[2], cols, rows, maxval);
  return 0;
}
