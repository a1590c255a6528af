// Zlib bombs: a small PNG whose image data inflates to far more than its
// size. Data past the last row is never inflated; data within the image is
// held only as the pixels it gives, so a memory limit ends the run with a
// report.
#include <gtest/gtest.h>

#ifdef CUBEDITHER_PNG

#include <zlib.h>

#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/tiny_png.h"

namespace {

// A grey PNG of `cols` by `rows` at `depth` bits whose image data is
// `zeros` zero bytes, deflated at zlib's best: about a thousandth the size.
std::string zero_png(std::uint32_t cols, std::uint32_t rows, int depth, std::uint64_t zeros) {
  std::string ihdr;
  ihdr += big_endian(cols);
  ihdr += big_endian(rows);
  ihdr += static_cast<char>(depth);
  ihdr += std::string(4, '\0');  // grey, deflate, no filter, not interlaced
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  const std::vector<Bytef> block(1 << 20, 0);
  std::vector<Bytef> out(1 << 20);
  std::string idat;
  while (true) {
    const std::uint64_t count = std::min<std::uint64_t>(zeros, block.size());
    zeros -= count;
    z.next_in = const_cast<Bytef*>(block.data());
    z.avail_in = static_cast<uInt>(count);
    const int flush = zeros == 0 ? Z_FINISH : Z_NO_FLUSH;
    int result;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      result = deflate(&z, flush);
      idat.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (result == Z_STREAM_END) break;
  }
  deflateEnd(&z);
  std::string png = "\x89PNG\r\n\x1a\n";
  png += png_chunk("IHDR", ihdr);
  png += png_chunk("IDAT", idat);
  png += png_chunk("IEND", "");
  return png;
}

}  // namespace

TEST(PngBombs, DataPastTheLastRowIsNeverInflated) {
  // One black pixel, then 64 MiB more of zeros in 64 KiB of file.
  const std::string path = temp_path("bomb-past.png");
  write_file(path, zero_png(1, 1, 8, std::uint64_t{64} << 20));
  const run_result result = run_cubedither({"-dim", "0", path});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, std::string("P6\n1 1\n8\n\0\0\0", 12));
}

TEST(PngBombs, DataWithinTheImageIsHeldAsItsPixels) {
  if (!can_limit_memory()) {
    GTEST_SKIP() << "the sanitizer or emulator needs more address space than the limit";
  }
  // 64 megapixels of 1-bit black in 8 KB: each row's filter byte and 1000
  // bytes of pixels, all zero. Held, they would take 64 MB. (The rest of
  // the raster is still read and checked after the memory runs out, so a
  // bomb costs the time of its pixels, not their memory.)
  const std::uint32_t side = 8000;
  const std::string path = temp_path("bomb-within.png");
  write_file(path, zero_png(side, side, 1, std::uint64_t{side} * (1 + side / 8)));
  run_options limited;
  limited.shell_prefix = "ulimit -v 40000";
  const run_result result = run_cubedither({path}, limited);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "cubedither: out of memory for an image of 8000 by 8000 pixels\n");
}

#endif  // CUBEDITHER_PNG
