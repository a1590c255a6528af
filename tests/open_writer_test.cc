// The output's writer, chosen in one place from the settings and what the
// run gives it, and its bytes held by a sink until the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filter/output/open_writer.h"
#include "tests/support/byte_streams.h"

namespace {

// One row per run: the settings, the palette the writer is given, whether that palette is the
// run's own, the bytes the output must start with, and whether the row needs a PNG build.
struct writer_case {
  const char* name;
  output_settings output;
  std::vector<rgb_pixel> palette;  // empty: the writer is given colours
  // Decides between formats for the same greys: `greys` with this false stays a PPM, and with it
  // true becomes a PGM.
  bool own_palette;
  std::string starts;  // the output's first bytes
  bool png;            // a PNG build only
};

// Samples run to 15, the maxval that `written` gives each image.
const std::vector<rgb_pixel> black_white = {{0, 0, 0}, {15, 15, 15}};
const std::vector<rgb_pixel> greys = {{0, 0, 0}, {7, 7, 7}, {15, 15, 15}};
const std::vector<rgb_pixel> colors = {{0, 0, 0}, {15, 0, 3}, {1, 15, 15}};

const std::string png_signature = "\x89PNG\r\n\x1a\n";

// Each settings value turns on one flag; `bmp_full` copies `bmp` before adding full scale, so it
// sets both.
std::vector<writer_case> cases() {
  output_settings plain;
  output_settings alpha;
  alpha.alpha = true;
  output_settings png;
  png.png = true;
  output_settings raw;
  raw.raw = true;
  output_settings full;
  full.full_scale = true;
  output_settings bmp;
  bmp.bmp = true;
  output_settings bmp_full = bmp;
  bmp_full.full_scale = true;
  // In the -raw row, indexes 0 1 2 and 2 1 0 at 2 bits, high bits first and each row padded to a
  // byte, are 00 01 10 00 = 0x18 and 10 01 00 00 = 0x90. In the BMP rows, 14 + 40 header bytes
  // plus 4 per palette entry give the data offset, and rows are padded to 4 bytes. For 4 bits that
  // is 54 + 12 = 66 (0x42) and 66 + 2 × 4 = 74 (0x4a); for 24 bits, 54 + 2 × 12 = 78 (0x4e).
  return {
      {"colours to a PPM", plain, {}, false, "P6\n3 2\n15\n", false},
      {"colours with alpha to a PAM", alpha, {}, false, "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 15\nTUPLTYPE RGB_ALPHA\n", false},
      {"-fullscale colours", full, {}, false, "P6\n3 2\n255\n", false},
      {"a cube's greys stay a PPM", plain, greys, false, "P6\n3 2\n15\n", false},
      {"a palette's greys to a PGM", plain, greys, true, "P5\n3 2\n15\n", false},
      {"-fullscale greys", full, greys, true, "P5\n3 2\n255\n", false},
      {"black and white to a PBM", plain, black_white, true, "P4\n3 2\n", false},
      {"black and white with alpha", alpha, black_white, true, "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\n", false},
      {"greys with alpha", alpha, greys, true, "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 2\nMAXVAL 15\nTUPLTYPE GRAYSCALE_ALPHA\n", false},
      {"a palette's colours to a PPM", plain, colors, true, "P6\n3 2\n15\n", false},
      {"-raw: 2 bits an index, rows whole bytes, no header", raw, colors, true, "\x18\x90", false},
      {"indexes to an indexed PNG", png, greys, true, png_signature, true},
      {"colours to an RGB PNG", png, {}, false, png_signature, true},
      {"a palette's greys to a grey PNG", png, {{0, 0, 0}, {5, 5, 5}, {10, 10, 10}, {15, 15, 15}}, true,
       png_signature + std::string("\0\0\0\x0dIHDR\0\0\0\3\0\0\0\2\2\0", 18), true},
      {"indexes to a 4-bit BMP", bmp, colors, true, "BM\x4a\0\0\0\0\0\0\0\x42\0\0\0\x28", false},
      {"black and white to a 1-bit BMP", bmp, black_white, true, "BM\x46\0\0\0\0\0\0\0\x3e\0\0\0\x28", false},
      {"colours to a 24-bit BMP", bmp, {}, false, "BM\x4e\0\0\0\0\0\0\0\x36\0\0\0\x28", false},
      {"-fullscale leaves a BMP's 8-bit samples", bmp_full, {}, false, "BM\x4e\0\0\0\0\0\0\0\x36", false},
  };
}

// The writer's bytes for 3 × 2 pixels: indexes 0 1 2 2 1 0 of its
// palette (modulo its size), or those colours of `colors`, opaque but the
// last.
std::string written(const writer_case& c, bool hold) {
  captured_output out;
  {
    // With `hold` set, the sink keeps every byte until the writer finishes.
    const std::unique_ptr<byte_sink> sink = open_sink(out.stream, hold);
    worker_pool pool(1);
    // The 3 × 2 size and maxval 15 are the values the expected headers repeat.
    const output_image image = {3, 2, 15, c.palette, c.own_palette};
    std::unique_ptr<image_writer> writer = open_writer(c.output, image, *sink, pool);
    const std::vector<std::uint8_t> indexes = {0, 1, 2, 2, 1, 0};
    const std::vector<std::uint8_t> opaque = {1, 1, 1, 1, 1, 0};
    // An empty span means no alpha, so the last pixel's 0 counts only under the alpha settings.
    const std::span<const std::uint8_t> alive =
        c.output.alpha ? std::span<const std::uint8_t>(opaque) : std::span<const std::uint8_t>();
    if (c.palette.empty()) {
      std::vector<rgb_pixel> pixels;
      for (const std::uint8_t i : indexes) pixels.push_back(colors[i]);
      writer->write_pixels(pixels, alive);
    } else {
      std::vector<std::uint8_t> own;  // within the palette
      // With `black_white`, index 2 wraps to 0, so each palette gets indexes it holds.
      for (const std::uint8_t i : indexes) own.push_back(static_cast<std::uint8_t>(i % c.palette.size()));
      writer->write_indexes(own, alive);
    }
    // Checked before `finish`, while a held sink still has everything.
    EXPECT_TRUE(writer->held_all());
    // A held sink lets nothing out before the end.
    if (hold) {
      EXPECT_EQ(out.bytes(), "");
    }
    // The inner block ends before the bytes are read, so the writer and sink are gone by then.
    writer->finish();
  }
  return out.bytes();
}

TEST(OpenWriter, TheSettingsChooseTheFormatAndHoldingChangesNoByte) {
  for (const writer_case& c : cases()) {
    SCOPED_TRACE(c.name);
#ifndef CUBEDITHER_PNG
    // Without PNG support the PNG rows are skipped, not failed.
    if (c.png) continue;
#endif
    const std::string streamed = written(c, false);
    EXPECT_EQ(streamed.substr(0, c.starts.size()), c.starts);
    // A held run must give the streamed run's exact bytes, not only the same start.
    EXPECT_EQ(written(c, true), streamed);
  }
}

// The same memory loss is thrown by a streaming sink but only noted by a holding one, which then
// reports it no longer kept everything.
TEST(ByteSink, StreamedOutputRaisesWhatHeldOutputRecords) {
  captured_output out;
  stream_sink streamed(out.stream);
  EXPECT_THROW(streamed.lose_memory(), std::bad_alloc);
  held_sink held(out.stream);
  const unsigned char bytes[3] = {'a', 'b', 'c'};
  held.put(bytes);
  EXPECT_TRUE(held.kept_all());
  held.lose_memory();
  EXPECT_FALSE(held.kept_all());
}

TEST(ByteSink, HeldBytesComeOutAtTheCommitThenPassStraightThrough) {
  captured_output out;
  held_sink held(out.stream);
  EXPECT_TRUE(held.holds());
  const unsigned char header[2] = {'P', '5'};  // held apart from the blocks
  held.put(header);
  const std::string raster(300000, 'x');  // more than one output block
  held.put({reinterpret_cast<const unsigned char*>(raster.data()), raster.size()});
  EXPECT_EQ(out.bytes(), "");
  // The commit releases the header and raster in the order they were put, and ends the holding.
  held.commit();
  EXPECT_FALSE(held.holds());
  const unsigned char after[2] = {'y', 'z'};
  held.put(after);
  EXPECT_EQ(out.bytes(), "P5" + raster + "yz");
}

}  // namespace
