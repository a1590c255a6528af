/*
 * Checks that the PNG writer keeps its promises. sample_scale maps samples of any maxval to 8 or
 * 16 bits, and significant_bits says when an sBIT claim holds. png_writer is fed pixels or palette
 * indexes through a sink, in pieces that straddle rows. The files it writes must decode back to
 * the scaled samples, with the color type, bit depth and ancillary chunks chosen from maxval,
 * palette size and transparency. Compressing on a worker pool, with output held or not, must give
 * the same bytes as compressing alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "imagelib/write/sample_scale.h"
#include "imagelib/write/png_writer.h"
#include "imagelib/platform/worker_pool.h"
#include "tests/support/byte_streams.h"
#include "tests/support/decoded_image.h"

TEST(PngSamples, ScaleRoundsToEightBitsUpTo255AndSixteenAbove) {
  struct row {
    std::uint32_t maxval, value, png;
  };
  // Each expected value is value × top ÷ maxval, rounded to the nearest, where top is 255 for
  // maxval up to 255 and 65535 above. For example, 1 of 8 is 31.875, so 32; 3 of 7 is 109.3, so
  // 109; 42 of 256 is 10751.6, so 10752; 1 of 1023 is 64.06, so 64. A maxval of 255 or 65535 maps
  // each value to itself.
  const row rows[] = {
      {255, 200, 200},     {65535, 1234, 1234}, {8, 1, 32},   {8, 2, 64},  {8, 8, 255},
      {1, 1, 255},         {3, 1, 85},          {7, 3, 109},  {256, 42, 10752},
      {1000, 1, 66},       {1000, 999, 65469},  {256, 256, 65535}, {0x3ff, 1, 64},
  };
  for (const row& r : rows) {
    // at() checks the index, so a table shorter than maxval + 1 fails the test instead of reading
    // past its end.
    EXPECT_EQ(sample_scale(r.maxval).at(r.value), r.png) << r.maxval << " " << r.value;
  }
}

TEST(PngSamples, SignificantBitsOnlyWhereTheScaleKeepsTheValueInTheTopBits) {
  struct row {
    std::uint32_t maxval;
    unsigned depth, bits;
  };
  // A claim of n bits is expected only where maxval is 2^n − 1 with n below the depth. Full depth
  // (255 at 8, 65535 at 16), a maxval like 8 that is not one less than a power of two, and 511
  // with more bits than depth 8 all give 0, which the RGB test below shows as no sBIT chunk.
  const row rows[] = {{1, 8, 1},     {3, 8, 2},      {127, 8, 7},  {255, 8, 0},
                      {8, 8, 0},     {1023, 16, 10}, {65535, 16, 0}, {511, 8, 0}};
  for (const row& r : rows) {
    EXPECT_EQ(significant_bits(r.maxval, r.depth), r.bits) << r.maxval;
  }
  // Where it is claimed, v is the top bits of every scaled sample.
  for (unsigned bits = 1; bits < 16; ++bits) {
    if (bits == 8) continue;  // kept as it is
    // For example, bits 2 gives maxval 3 at depth 8: 1 scales to 85, binary 01010101, whose top
    // two bits (85 >> 6) are 1, and 3 scales to 255, whose top two bits are 3.
    const std::uint32_t maxval = (1u << bits) - 1;
    const unsigned depth = bits < 8 ? 8 : 16;
    const std::vector<std::uint16_t> scale = sample_scale(maxval);
    for (std::uint32_t v = 0; v <= maxval; ++v) {
      ASSERT_EQ(scale[v] >> (depth - bits), v) << maxval;
    }
  }
}

#ifdef CUBEDITHER_PNG

#include <zlib.h>

namespace {

// The chunk types of a PNG, in order.
std::vector<std::string> chunks(const std::string& bytes) {
  std::vector<std::string> types;
  // Parsing starts at byte 8, past the signature. Each chunk is a 4-byte big-endian length, a
  // 4-byte type, its data and a 4-byte CRC, hence the step of 12 + length. The CRC is not checked,
  // and the walk stops once fewer than 8 bytes remain for a length and type.
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const std::size_t length = std::size_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3];
    types.push_back(bytes.substr(at + 4, 4));
    at += 12 + length;
  }
  return types;
}

bool has_chunk(const std::string& bytes, const std::string& type) {
  const auto all = chunks(bytes);
  return std::find(all.begin(), all.end(), type) != all.end();
}


std::vector<rgb_pixel> palette_of(std::size_t count, std::uint32_t maxval) {
  std::vector<rgb_pixel> palette;
  for (std::size_t i = 0; i < count; ++i) {
    // Entries are kept within 0..maxval by the modulo, so a palette longer than maxval + 1 repeats
    // itself. With maxval 8, entry 9 equals entry 0, so depths below are set by the count of
    // entries, not by distinct colors.
    palette.push_back({static_cast<std::uint32_t>(i * 7 % (maxval + 1)),
                       static_cast<std::uint32_t>(maxval - i % (maxval + 1)),
                       static_cast<std::uint32_t>(i * i % (maxval + 1))});
  }
  return palette;
}

// Pieces of 7 pixels, so that they straddle the rows of an image 5 wide.
constexpr std::uint32_t cols = 5, rows = 4;
constexpr std::size_t piece = 7;

}  // namespace

TEST(PngWriter, IndexedImagesTakeTheFewestBitsTheirPaletteAllows) {
  struct row {
    std::size_t colors;
    bool clear;
    unsigned depth;
  };
  // The depth follows the palette as if transparency took one more entry: 4 colors fit 2 bits, but
  // 4 plus transparent makes 5, so 4 bits; 1 plus transparent fits 1 bit; 255 plus transparent is
  // 256, still 8 bits.
  const row table[] = {{2, false, 1},  {3, false, 2},   {1, true, 1},    {4, false, 2},
                       {4, true, 4},   {16, false, 4},  {17, false, 8},  {255, true, 8},
                       {256, false, 8}};
  for (const row& t : table) {
    SCOPED_TRACE(t.colors);
    const std::uint32_t maxval = 8;
    const std::vector<rgb_pixel> palette = palette_of(t.colors, maxval);
    std::vector<std::uint8_t> indexes(cols * rows);
    std::vector<std::uint8_t> opaque(indexes.size());
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      indexes[i] = static_cast<std::uint8_t>((i * 5 + 3) % t.colors);
      // Every third pixel (i % 3 == 0) is transparent when the palette has transparency; its index
      // is still written.
      opaque[i] = t.clear ? i % 3 != 0 : 1;
    }
    captured_output out;
    {
      stream_sink sink(out.stream);
      png_writer writer(sink, cols, rows, maxval, palette, t.clear);
      for (std::size_t at = 0; at < indexes.size(); at += piece) {
        const std::size_t count = std::min(piece, indexes.size() - at);
        // Pieces of 7 over 20 pixels give 7, 7 and 6, the last one clipped. Without transparency
        // an empty opacity span is passed.
        writer.write_indexes(std::span<const std::uint8_t>(indexes).subspan(at, count),
                             t.clear ? std::span<const std::uint8_t>(opaque).subspan(at, count)
                                     : std::span<const std::uint8_t>());
      }
      writer.finish();
    }
    const std::string bytes = out.bytes();
    // Color type 3 is PNG's indexed type.
    EXPECT_EQ(png_color_type(bytes), 3u);
    EXPECT_EQ(png_bit_depth(bytes), t.depth);
    EXPECT_EQ(has_chunk(bytes, "tRNS"), t.clear);
    const decoded_image png = decode_image(bytes);
    // The decoder expands the palette to 8-bit RGB, so maxval is 255 whatever the writer's maxval
    // was; colors are therefore compared through sample_scale(8).
    ASSERT_EQ(png.maxval, 255u);
    ASSERT_EQ(png.alpha, t.clear);
    const std::vector<std::uint16_t> scale = sample_scale(maxval);
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      // A transparent pixel's color is not checked, only its zero alpha.
      if (t.clear && !opaque[i]) {
        EXPECT_EQ(png.alphas[i], 0u) << i;
        continue;
      }
      if (t.clear) {
        EXPECT_EQ(png.alphas[i], 255u) << i;
      }
      const rgb_pixel& want = palette[indexes[i]];
      EXPECT_EQ(png.pixels[i].red, scale[want.red]) << i;
      EXPECT_EQ(png.pixels[i].green, scale[want.green]) << i;
      EXPECT_EQ(png.pixels[i].blue, scale[want.blue]) << i;
    }
  }
}

TEST(PngWriter, RgbImagesHeldOrNotReadBackToTheirScaledSamples) {
  for (const std::uint32_t maxval : {255u, 8u, 3u, 65535u, 1000u}) {
    for (const bool alpha : {false, true}) {
      for (const bool hold : {false, true}) {
        SCOPED_TRACE(testing::Message() << maxval << " alpha " << alpha << " hold " << hold);
        std::vector<rgb_pixel> pixels(cols * rows);
        std::vector<std::uint8_t> opaque(pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
          pixels[i] = {static_cast<std::uint32_t>(i * 37 % (maxval + 1)),
                       static_cast<std::uint32_t>(maxval - i % (maxval + 1)),
                       static_cast<std::uint32_t>(i * 1009 % (maxval + 1))};
          opaque[i] = i % 4 != 1;
        }
        captured_output out;
        {
          // With hold set, the sink keeps every byte until the end, which the assertion in the
          // loop checks after each piece.
          const std::unique_ptr<byte_sink> sink = open_sink(out.stream, hold);
          png_writer writer(*sink, cols, rows, maxval, png_writer::truecolor{}, alpha);
          for (std::size_t at = 0; at < pixels.size(); at += piece) {
            const std::size_t count = std::min(piece, pixels.size() - at);
            writer.write_pixels(std::span<const rgb_pixel>(pixels).subspan(at, count),
                                alpha ? std::span<const std::uint8_t>(opaque).subspan(at, count)
                                      : std::span<const std::uint8_t>());
            // Held rows reach the stream only at the end.
            if (hold) {
              ASSERT_TRUE(out.bytes().empty());
            }
          }
          writer.finish();
        }
        const std::string bytes = out.bytes();
        // Color type 6 is RGB with alpha and 2 is RGB; samples take 16 bits only when maxval
        // exceeds 255.
        EXPECT_EQ(png_color_type(bytes), alpha ? 6u : 2u);
        EXPECT_EQ(png_bit_depth(bytes), maxval > 255 ? 16u : 8u);
        EXPECT_EQ(has_chunk(bytes, "sBIT"), maxval == 3);
        const decoded_image png = decode_image(bytes);
        const std::uint32_t top = maxval > 255 ? 65535 : 255;
        ASSERT_EQ(png.maxval, top);
        ASSERT_EQ(png.alpha, alpha);
        const std::vector<std::uint16_t> scale = sample_scale(maxval);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
          EXPECT_EQ(png.pixels[i].red, scale[pixels[i].red]) << i;
          EXPECT_EQ(png.pixels[i].green, scale[pixels[i].green]) << i;
          EXPECT_EQ(png.pixels[i].blue, scale[pixels[i].blue]) << i;
          if (alpha) {
            // An opaque pixel's alpha is the top of its depth, 255 or 65535, and a transparent
            // one's is 0.
            EXPECT_EQ(png.alphas[i], opaque[i] ? top : 0u) << i;
          }
        }
      }
    }
  }
}

TEST(PngWriter, SixteenBitIndexesBecomeRgb) {
  // 300 colors are more than a PNG palette holds, so the indexes, up to 19 × 15 = 285, are turned
  // into RGB through the palette given beside the truecolor tag. Maxval 299 makes the samples 16
  // bits.
  const std::vector<rgb_pixel> palette = palette_of(300, 299);
  std::vector<std::uint16_t> indexes(cols * rows);
  for (std::size_t i = 0; i < indexes.size(); ++i) indexes[i] = static_cast<std::uint16_t>(i * 15);
  captured_output out;
  {
    stream_sink sink(out.stream);
    png_writer writer(sink, cols, rows, 299, png_writer::truecolor{}, false, palette);
    writer.write_indexes(indexes);
    writer.finish();
  }
  const decoded_image png = decode_image(out.bytes());
  const std::vector<std::uint16_t> scale = sample_scale(299);
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    EXPECT_EQ(png.pixels[i].green, scale[palette[indexes[i]].green]) << i;
  }
}

TEST(PngWriter, ChunksCompressedOnWorkersGiveTheSameBytes) {
  // Images of several chunks of rows: 1.05 MB of RGB rows, 360 KB of indexes.
  struct kind {
    const char* name;
    std::uint32_t cols, rows;
    bool indexed;
  };
  // The RGB kind is 700 × 500 × 3 = 1,050,000 bytes, and the indexed kind is 900 × 400 = 360,000.
  const kind kinds[] = {{"RGB", 700, 500, false}, {"indexed", 900, 400, true}};
  for (const kind& k : kinds) {
    const std::vector<rgb_pixel> palette = palette_of(200, 255);
    std::vector<std::uint8_t> indexes(std::size_t{k.cols} * k.rows);
    std::vector<rgb_pixel> pixels(indexes.size());
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      indexes[i] = static_cast<std::uint8_t>((i * i + i / 7) % palette.size());
      // The RGB kind uses the palette's colors, so both kinds decode to the same pixels.
      pixels[i] = palette[indexes[i]];
    }
    const auto write = [&](worker_pool* pool, bool hold) {
      captured_output out;
      {
        const std::unique_ptr<byte_sink> sink = open_sink(out.stream, hold);
        std::unique_ptr<png_writer> writer =
            k.indexed ? std::make_unique<png_writer>(*sink, k.cols, k.rows, 255, palette, false, pool)
                      : std::make_unique<png_writer>(*sink, k.cols, k.rows, 255,
                                                     png_writer::truecolor{}, false, palette, pool);
        // Pieces of 4099 fit neither row width, so they end inside rows.
        for (std::size_t at = 0; at < indexes.size(); at += 4099) {
          const std::size_t count = std::min<std::size_t>(4099, indexes.size() - at);
          if (k.indexed) {
            writer->write_indexes(std::span<const std::uint8_t>(indexes).subspan(at, count));
          } else {
            writer->write_pixels(std::span<const rgb_pixel>(pixels).subspan(at, count));
          }
        }
        EXPECT_TRUE(writer->held_all());
        writer->finish();
      }
      return out.bytes();
    };
    SCOPED_TRACE(k.name);
    // The reference bytes come from one thread with no pool and no held output. At maxval 255
    // scaling is identity, so decoded samples must equal the input exactly.
    const std::string alone = write(nullptr, false);
    const auto types = chunks(alone);
    EXPECT_GT(std::count(types.begin(), types.end(), "IDAT"), 1) << "one chunk of rows only";
    const decoded_image png = decode_image(alone);
    ASSERT_EQ(png.pixels.size(), pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      ASSERT_EQ(png.pixels[i].red, pixels[i].red) << i;
      ASSERT_EQ(png.pixels[i].green, pixels[i].green) << i;
      ASSERT_EQ(png.pixels[i].blue, pixels[i].blue) << i;
    }
    for (const unsigned threads : {1u, 2u, 4u}) {
      worker_pool pool(threads);
      for (const bool hold : {false, true}) {
        // Each pool size, held or not, must reproduce the reference byte for byte.
        EXPECT_TRUE(write(&pool, hold) == alone) << threads << " threads, hold " << hold;
      }
    }
  }
}

// A row longer than the compressor's largest chunk is compressed in pieces
// as it arrives; the stream inflates to the rows, whatever the threads.
TEST(PngWriter, RowsLongerThanAChunkComeThroughWhole) {
  // Each row is 17 × 2^20 = 17,825,792 indexes, and the palette of 256 colors keeps them at 8
  // bits, one byte each.
  const std::uint32_t wide = 17u << 20, high = 2;
  const std::vector<rgb_pixel> palette = palette_of(256, 255);
  std::vector<std::uint8_t> indexes(std::size_t{wide} * high);
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    indexes[i] = static_cast<std::uint8_t>((i * 13 + i / 4099) % 256);
  }
  const auto write = [&](worker_pool* pool) {
    captured_output out;
    {
      held_sink sink(out.stream);
      png_writer writer(sink, wide, high, 255, palette, false, pool);
      // Pieces of 2^20 bytes make exactly 17 per row.
      for (std::size_t at = 0; at < indexes.size(); at += std::size_t{1} << 20) {
        const std::size_t count = std::min(std::size_t{1} << 20, indexes.size() - at);
        writer.write_indexes(std::span<const std::uint8_t>(indexes).subspan(at, count));
      }
      EXPECT_TRUE(writer.held_all());
      writer.finish();
    }
    return out.bytes();
  };
  const std::string alone = write(nullptr);
  // The image data, joined from its chunks, inflated.
  std::string stream;
  // Parses the chunk layout as chunks() does, and concatenates only the data of the IDAT chunks
  // into one zlib stream.
  for (std::size_t at = 8; at + 8 <= alone.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(alone.data() + at);
    const std::size_t length = std::size_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3];
    if (alone.compare(at + 4, 4, "IDAT") == 0) stream += alone.substr(at + 8, length);
    at += 12 + length;
  }
  // The buffer is one byte larger than the expected rows, so a stream inflating to too much shows
  // up in size rather than only as a buffer error.
  std::vector<unsigned char> rows((std::size_t{wide} + 1) * high + 1);
  uLongf size = static_cast<uLongf>(rows.size());
  ASSERT_EQ(uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(stream.data()),
                       static_cast<uLong>(stream.size())),
            Z_OK);
  // Each row is one filter byte followed by its wide index bytes.
  ASSERT_EQ(size, (uLongf{wide} + 1) * high);
  for (std::uint32_t r = 0; r < high; ++r) {
    const unsigned char* row = rows.data() + (std::size_t{wide} + 1) * r;
    EXPECT_EQ(row[0], 0) << "row " << r << " unfiltered";
    EXPECT_TRUE(std::equal(row + 1, row + 1 + wide, indexes.begin() + std::size_t{wide} * r))
        << "row " << r;
  }
  // Three threads, an odd pool size, must still give the bytes written alone.
  worker_pool pool(3);
  EXPECT_TRUE(write(&pool) == alone);
}

#endif  // CUBEDITHER_PNG
