// What a run is estimated to hold: the held output's bytes for each kind
// of output (a BMP's packed rows, held indexes), which decide whether a
// file is read twice and whether workers are taken.
#include "filter/held_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "filter/read_twice.h"
#include "imagelib/read/image_reader.h"
#include "tests/support/byte_streams.h"

namespace {

// Only the three shade counts are set; every other setting keeps run_settings' default.
run_settings cube(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  run_settings settings;
  settings.red = red;
  settings.green = green;
  settings.blue = blue;
  return settings;
}

run_settings grey(std::uint32_t shades, bool bmp) {
  run_settings settings;
  settings.gray = shades;
  settings.bmp = bmp;
  return settings;
}

// Takes the settings by value, so the caller's copy keeps its own bmp flag.
run_settings bmp(run_settings settings) {
  settings.bmp = true;
  return settings;
}

// A palette of `mixed` colours whose entries write `written` by code (none
// when 0).
dither_palette palette_of(std::size_t mixed, std::size_t written) {
  dither_palette palette;
  // Every entry is a default pixel, so what the table below tests rests on the two counts alone.
  palette.colors.assign(mixed, rgb_pixel{});
  palette.written.assign(written, rgb_pixel{});
  palette.maxval = 255;
  return palette;
}

}  // namespace

TEST(HeldSize, TheHeldOutputOfEachKind) {
  run_settings deep = cube(60, 60, 60);
  deep.maxval = 65535;
  run_settings planes = cube(2, 2, 2);
  planes.raw = planes.planes = true;
  // `coded` writes 11 entries, which needs 4 bits a code; `large` mixes 300 colours, too many for
  // a byte, so its indexes take two bytes.
  const dither_palette three = palette_of(3, 0), coded = palette_of(3, 11), large = palette_of(300, 0);
  const struct {
    const char* name;
    run_settings settings;
    const dither_palette* palette;
    std::uint32_t cols, rows;
    // The expected bytes follow from the sides. A 1-bit row of 1000 pixels takes 125 bytes, padded
    // to 128, times 1000 rows gives 128000. At 4 bits, 1001 pixels take 501 bytes, padded to 504.
    // At 24 bits, 1001 × 3 = 3003 bytes, padded to 3004.
    std::uint64_t bytes;
  } table[] = {
      {"the cube's 125 colours: a byte a pixel", cube(5, 5, 5), nullptr, 1000, 1000, 1000000},
      {"512 colours: two bytes", cube(8, 8, 8), nullptr, 1000, 1000, 2000000},
      {"colours, not indexes: three bytes", cube(60, 60, 60), nullptr, 1000, 1000, 3000000},
      {"colours of 16 bits: six", deep, nullptr, 1000, 1000, 6000000},
      {"planes: the indexes they are written from", planes, &three, 1000, 1000, 1000000},
      {"a 1-bit BMP: rows of 125 bytes padded to 128", grey(2, true), nullptr, 1000, 1000, 128000},
      {"a 4-bit BMP", grey(16, true), nullptr, 1001, 1000, 504000},
      {"an 8-bit BMP", grey(256, true), nullptr, 1001, 1000, 1004000},
      {"a palette's BMP at 2 colours", bmp(cube(5, 5, 5)), &three, 999, 2, 2 * 500},
      {"a BMP of codes to 10: 4 bits", bmp(cube(5, 5, 5)), &coded, 1000, 1000, 500000},
      {"a 24-bit BMP of indexes: the indexes", bmp(cube(8, 8, 8)), nullptr, 1001, 1000, 2002000},
      {"a 24-bit BMP of a large palette: the indexes", bmp(cube(5, 5, 5)), &large, 1000, 1000, 2000000},
      {"a 24-bit BMP of colours: padded rows of 3 bytes a pixel", bmp(cube(60, 60, 60)), nullptr, 1001, 1000,
       3004000},
      {"the same from 16 bits, written at 8", bmp(deep), nullptr, 1001, 1000, 3004000},
      {"a BMP of sides beyond any file's", bmp(cube(60, 60, 60)), nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu,
       UINT64_MAX},
      {"a PPM of sides beyond any memory's", cube(60, 60, 60), nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu,
       UINT64_MAX},
  };
  // The two rows with sides of 0xFFFFFFFF expect the product to stop at UINT64_MAX rather than
  // wrap.
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(held_output_bytes(row.settings, row.palette, row.cols, row.rows), row.bytes);
  }
}

// Raw output alone is streamed row by row; planes, bottom-up rows and a BMP each make the whole
// output held.
TEST(HeldSize, PlanesRowsBottomUpAndBmpAreHeldWhole) {
  run_settings raw = cube(2, 2, 2);
  raw.raw = true;
  EXPECT_FALSE(holds_whole_output(raw));
  run_settings planes = raw, bottom_up = raw;
  planes.planes = true;
  bottom_up.bottom_up = true;
  EXPECT_TRUE(holds_whole_output(planes));
  EXPECT_TRUE(holds_whole_output(bottom_up));
  EXPECT_TRUE(holds_whole_output(grey(2, true)));
  EXPECT_FALSE(holds_whole_output(grey(2, false)));
}

// Only the header is given. Each decision is made before any raster is read.
TEST(HeldSize, ReadTwiceAndWorkersCountWhatIsHeld) {
  // 2000 × 2000: 4,000,000 bytes of indexes pass 1 MiB; the 1-bit BMP's
  // 504,000 bytes of rows (252 bytes a row) do not.
  const std::string header = "P6\n2000 2000\n255\n";
  // Each call builds its own stream and reader, since reading the header consumes it. The final
  // true says the file can be read again.
  const auto reads = [&](const run_settings& settings) {
    memory_stream in(header);
    image_reader reader(in.stream);
    return reads_twice(settings, reader, nullptr, true);
  };
  const auto memory = [&](const run_settings& settings, bool hold) {
    memory_stream in(header);
    image_reader reader(in.stream);
    return image_memory(reader, settings, nullptr, hold);
  };
  run_settings bw = grey(2, false), bw_bmp = grey(2, true);
  // A limit of 1 sits between the two outputs: 4,000,000 bytes of indexes pass 1 MiB (1,048,576),
  // while the BMP's 2000 rows of 252 bytes do not.
  bw.hold_limit = bw_bmp.hold_limit = 1;
  EXPECT_TRUE(reads(bw));
  EXPECT_FALSE(reads(bw_bmp));
  // With a limit of 0, even the BMP's 504,000 bytes count as too many, so it is read twice.
  bw_bmp.hold_limit = 0;
  EXPECT_TRUE(reads(bw_bmp));
  // Read twice, a PGM holds nothing; a BMP and planes hold their output
  // still, and a file read twice but not rereadable is held.
  EXPECT_EQ(memory(bw, true), 2 * 4000000u);
  EXPECT_EQ(memory(bw, false), 0u);
  EXPECT_EQ(memory(grey(2, true), false), 2 * 504000u);
  // Three grays still need one index byte a pixel, and planes hold them all: 2000 × 2000 =
  // 4,000,000.
  run_settings planes = grey(3, false);
  planes.raw = planes.planes = true;
  EXPECT_EQ(memory(planes, false), 2 * 4000000u);
  memory_stream in(header);
  image_reader reader(in.stream);
  // The same gray run as above, but the last argument is false: a file that cannot be read again
  // is never read twice.
  EXPECT_FALSE(reads_twice(bw, reader, nullptr, false));
}
