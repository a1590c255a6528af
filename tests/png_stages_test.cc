// A PNG of several batches, read by runs on workers (whose reader inflates
// the image data on a thread of its own) and on one thread: the same
// output, and for a file damaged anywhere in or after its image data, the
// same one-line report at the same row, nothing written.
#include <gtest/gtest.h>

#ifdef CUBEDITHER_PNG

#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/tiny_png.h"

namespace {

// 640 × 480 RGB (under an emulator 384 × 384, the fewest pixels a run
// gives to workers), every filter type in turn, in stored blocks, so that
// a row's filter byte and a block's header are at known places.
constexpr std::uint32_t cols =
#ifdef CUBEDITHER_EMULATED
    384;
#else
    640;
#endif
constexpr std::uint32_t rows = cols == 640 ? 480 : 384;
constexpr std::size_t row_bytes = std::size_t{cols} * 3;
constexpr std::size_t block_bytes = 60000;

struct damage {
  const char* name;
  std::size_t raw_at = 0;        // a byte of the raw rows set to `raw_byte`...
  int raw_byte = -1;
  std::size_t block_nlen = 0;    // ...or this block's length complement spoilt...
  std::size_t idat_crc = 0;      // ...or this IDAT chunk's checksum (1 on)...
  bool unended = false;          // ...or the stream's Adler-32 dropped...
  double cut = 0;                // ...and the file cut to this part of it
};

std::string damaged_png(const damage& d) {
  std::string raw = png_raw_rows(rows, row_bytes, {0, 1, 2, 3, 4});
  if (d.raw_byte >= 0) raw[d.raw_at] = static_cast<char>(d.raw_byte);
  deflate_bits bits;
  for (std::size_t at = 0, block = 1; at < raw.size(); at += block_bytes, ++block) {
    const std::string data = raw.substr(at, block_bytes);
    bits.stored(at + block_bytes >= raw.size(), data, block == d.block_nlen ? 0x1234 : -1);
  }
  std::string stream = zlib_head() + bits.bytes();
  if (!d.unended) stream += big_endian(tiny_adler32(raw));
  const std::string head = png_head(cols, rows);
  std::string file = head;
  for (std::size_t at = 0, chunk = 1; at < stream.size(); at += 100000, ++chunk) {
    file += png_chunk("IDAT", stream.substr(at, 100000), chunk == d.idat_crc);
  }
  file += png_chunk("IEND", "");
  if (d.cut > 0) file.resize(static_cast<std::size_t>(static_cast<double>(file.size()) * d.cut));
  return file;
}

// The offset in the raw rows of row `row`'s filter byte.
constexpr std::size_t filter_of(std::uint32_t row) { return std::size_t{row} * (row_bytes + 1); }

}  // namespace

TEST(PngStages, WorkersGiveTheBytesAndTheReportsOfOneThread) {
  const damage damages[] = {
      {"sound"},
      {"a filter type of 5 in the first row", filter_of(0), 5},
      {"a filter type of 9 two thirds down", filter_of(rows * 2 / 3), 9},
      {"a filter type of 5 in the last row", filter_of(rows - 1), 5},
      {"a stored block's length unchecked in the middle", 0, -1, 8},
      {"an IDAT chunk's checksum wrong", 0, -1, 0, 3},
      {"the last IDAT chunk's checksum wrong", 0, -1, 0, (row_bytes + 1) * rows / 100000 + 1},
      {"the stream unended", 0, -1, 0, 0, true},
      {"cut at a third", 0, -1, 0, 0, false, 1.0 / 3},
      {"cut three rows from the end", 0, -1, 0, 0, false, 0.9995},
      {"cut in the end chunk", 0, -1, 0, 0, false, 0.99999},
      {"damaged two thirds down, then cut at a third", filter_of(rows * 2 / 3), 7, 0, 0, false, 1.0 / 3},
  };
  const std::string path = temp_path("png-stages.png");
  for (const damage& d : damages) {
    SCOPED_TRACE(d.name);
    write_file(path, damaged_png(d));
    for (const std::vector<std::string>& output :
         {std::vector<std::string>{}, {"-png"}, {"-palette", "epaper7", "-hold", "0"}}) {
      std::vector<std::string> args = {"-threads", "1"};
      args.insert(args.end(), output.begin(), output.end());
      args.push_back(path);
      const run_result one = run_cubedither(args);
      if (std::string(d.name) == "sound") {
        ASSERT_EQ(one.status, 0) << one.err;
      } else {
        EXPECT_EQ(one.status, 1);
        EXPECT_EQ(one.err.find("cubedither: PNG: "), 0u) << one.err;
        if (output.size() < 3) {
          EXPECT_TRUE(one.out.empty());
        }
      }
      for (const char* threads : {"2", "4"}) {
        args[1] = threads;
        const run_result many = run_cubedither(args);
        EXPECT_EQ(many.status, one.status) << threads;
        EXPECT_EQ(many.err, one.err) << threads;
        // Without -hold 0 nothing is written before the input is checked; with it
        // the rows before the fault may be, in any number of them.
        if (output.size() < 3 || one.status == 0) {
          EXPECT_TRUE(many.out == one.out) << threads << " threads wrote other bytes";
        }
      }
    }
  }
}

#endif
