// PNG rows decoded by the reader itself: every filter at every pixel size,
// every layout of 8 and 16 bits in image data chunks of any size, and the
// faults of the image data and of the chunks after it, reported as libspng
// reports them for the images it decodes.
#include <gtest/gtest.h>

#ifdef CUBEDITHER_PNG

#include <spng.h>
#include <zlib.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "imagelib/read/image_reader.h"
#include "imagelib/read/png_unfilter.h"
#include "tests/failing_allocations.h"
#include "tests/support/png_filter.h"
#include "tests/support/tiny_png.h"
#include "tests/test_support.h"

namespace {

std::string deflated(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

struct layout {
  int color_type;
  int depth;
  std::size_t samples;
};

// A PNG of random samples, row r filtered by filter r % 5; its image data
// in chunks of `piece` bytes with an empty chunk among them; and the pixels
// and alphas it holds.
struct test_png {
  std::string ihdr;
  std::string idat;  // the zlib stream
  std::vector<rgb_pixel> pixels;
  std::vector<std::uint32_t> alphas;

  test_png(layout l, std::uint32_t cols, std::uint32_t rows, unsigned seed) {
    std::mt19937 random(seed);
    const std::size_t bpp = l.samples * (l.depth / 8);
    std::vector<unsigned char> prior(cols * bpp, 0);
    std::string raw;
    for (std::uint32_t r = 0; r < rows; ++r) {
      std::vector<unsigned char> row(cols * bpp);
      for (unsigned char& b : row) b = static_cast<unsigned char>(random());
      for (std::uint32_t x = 0; x < cols; ++x) {
        const auto sample = [&](std::size_t k) -> std::uint32_t {
          const unsigned char* p = row.data() + x * bpp + k * (l.depth / 8);
          return l.depth == 16 ? (std::uint32_t{p[0]} << 8 | p[1]) : p[0];
        };
        if (l.samples >= 3) {
          pixels.push_back({sample(0), sample(1), sample(2)});
        } else {
          pixels.push_back({sample(0), sample(0), sample(0)});
        }
        alphas.push_back(l.samples % 2 == 0 ? sample(l.samples - 1) : (l.depth == 16 ? 65535 : 255));
      }
      const unsigned filter = r % 5;
      raw += static_cast<char>(filter);
      const std::vector<unsigned char> f = png_filtered_row(filter, row, prior, bpp);
      raw.append(f.begin(), f.end());
      prior = row;
    }
    ihdr += big_endian(cols);
    ihdr += big_endian(rows);
    ihdr += static_cast<char>(l.depth);
    ihdr += static_cast<char>(l.color_type);
    ihdr += std::string(3, '\0');
    idat = deflated(raw);
  }

  std::string file(std::size_t piece, const std::string& after = "") const {
    std::string png = "\x89PNG\r\n\x1a\n";
    png += png_chunk("IHDR", ihdr);
    for (std::size_t at = 0; at < idat.size(); at += piece) {
      png += png_chunk("IDAT", idat.substr(at, piece));
      if (at == 0) png += png_chunk("IDAT", "");
    }
    png += png_chunk("tEXt", std::string("Comment\0after", 13));
    png += after;
    png += png_chunk("IEND", "");
    return png;
  }
};

struct read_back {
  std::vector<rgb_pixel> pixels;
  std::vector<std::uint32_t> alphas;
};

read_back read_png(const std::string& bytes, std::size_t piece) {
  memory_stream in(bytes);
  image_reader reader(in.stream);
  read_back out;
  std::vector<rgb_pixel> got(piece);
  std::vector<std::uint32_t> alpha(piece);
  while (!reader.done()) {
    const std::size_t count = reader.next_piece(piece);
    reader.read({got.data(), count}, {alpha.data(), count});
    out.pixels.insert(out.pixels.end(), got.begin(), got.begin() + static_cast<std::ptrdiff_t>(count));
    out.alphas.insert(out.alphas.end(), alpha.begin(), alpha.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return out;
}

std::string png_report(int code) { return std::string("cubedither: PNG: ") + spng_strerror(code); }

}  // namespace

TEST(PngUnfilter, EveryFilterAtEveryPixelSizeUndoesItsFilter) {
  std::mt19937 random(7);
  for (std::size_t bpp : {1u, 2u, 3u, 4u, 6u, 8u}) {
    for (std::size_t pixels : {1u, 2u, 5u, 33u}) {
      for (unsigned filter = 0; filter <= 4; ++filter) {
        SCOPED_TRACE(testing::Message() << bpp << " bytes a pixel, " << pixels << " pixels, filter " << filter);
        std::vector<unsigned char> prior(bpp * pixels), row(bpp * pixels);
        for (unsigned char& b : prior) b = static_cast<unsigned char>(random());
        for (unsigned char& b : row) b = static_cast<unsigned char>(random());
        const std::vector<unsigned char> filtered = png_filtered_row(filter, row, prior, bpp);
        std::vector<unsigned char> bytes = filtered, portable = filtered;
        ASSERT_TRUE(png_unfilter(filter, bytes, prior, bpp));
        EXPECT_EQ(bytes, row);
        ASSERT_TRUE(png_unfilter_portable(filter, portable, prior, bpp));
        EXPECT_EQ(portable, row);
      }
    }
  }
  std::vector<unsigned char> row(3), prior(3);
  EXPECT_FALSE(png_unfilter(5, row, prior, 3));
  EXPECT_FALSE(png_unfilter_portable(5, row, prior, 3));
}

// The byte-at-a-time path is what builds without SSE2 (ARM) run: the
// vector path of this build must give its bytes for every filter and pixel
// size, on rows of random bytes and on rows of the few values where the
// predictors tie or the average's sum passes 255.
TEST(PngUnfilter, TheVectorPathGivesTheBytesOfThePortableOne) {
  std::mt19937 random(11);
  const unsigned char edges[] = {0, 1, 2, 127, 128, 129, 253, 254, 255};
  for (bool edge_values : {false, true}) {
    for (std::size_t bpp = 1; bpp <= 8; ++bpp) {
      for (std::size_t pixels : {1u, 2u, 3u, 4u, 7u, 16u, 65u}) {
        for (unsigned filter = 0; filter <= 4; ++filter) {
          SCOPED_TRACE(testing::Message() << bpp << " bytes a pixel, " << pixels << " pixels, filter " << filter
                                          << (edge_values ? ", edge values" : ", random bytes"));
          std::vector<unsigned char> prior(bpp * pixels), row(bpp * pixels);
          const auto next = [&] {
            return edge_values ? edges[random() % std::size(edges)] : static_cast<unsigned char>(random());
          };
          for (unsigned char& b : prior) b = next();
          for (unsigned char& b : row) b = next();
          std::vector<unsigned char> vector_path = row, portable = row;
          ASSERT_TRUE(png_unfilter(filter, vector_path, prior, bpp));
          ASSERT_TRUE(png_unfilter_portable(filter, portable, prior, bpp));
          EXPECT_EQ(vector_path, portable);
        }
      }
    }
  }
}

TEST(PngReader, EveryLayoutOfEightAndSixteenBitsGivesItsPixelsFromChunksOfAnySize) {
  const layout layouts[] = {{0, 8, 1}, {4, 8, 2}, {2, 8, 3}, {6, 8, 4},
                            {0, 16, 1}, {4, 16, 2}, {2, 16, 3}, {6, 16, 4}};
  unsigned seed = 1;
  for (const layout& l : layouts) {
    const test_png png(l, 13, 11, seed++);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{100000}}) {
      for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{13}}) {
        SCOPED_TRACE(testing::Message() << "colour type " << l.color_type << ", " << l.depth
                                        << " bits, chunks of " << chunk << ", pieces of " << piece);
        const read_back got = read_png(png.file(chunk), piece);
        EXPECT_EQ(got.pixels, png.pixels);
        EXPECT_EQ(got.alphas, png.alphas);
      }
    }
  }
}

TEST(PngReader, FaultsInAndAfterTheImageDataAreReportedAsLibspngReportsThem) {
  const test_png png({2, 8, 3}, 9, 6, 3);
  std::string ihdr_again;
  ihdr_again += png_chunk("IHDR", png.ihdr);
  std::string unknown_critical;
  unknown_critical += png_chunk("CRIT", "x");
  std::string late_data;
  late_data += png_chunk("IDAT", "x");
  std::string bad_text;
  bad_text += png_chunk("tEXt", std::string("a\0b", 3), true);

  std::string bad_second_chunk = png.file(10);
  {
    // The checksum of the second chunk of image data (after the empty one).
    const std::size_t second = 8 + 25 + 22 + 12;
    bad_second_chunk[second + 8 + 10] ^= 1;
  }
  std::string cut = png.file(10);
  cut.resize(8 + 25 + 22 + 12 + 5);

  std::string bad_filter_raw;
  for (int r = 0; r < 6; ++r) bad_filter_raw += std::string(1, r == 3 ? '\5' : '\0') + std::string(27, 'a');
  test_png bad_filter = png;
  bad_filter.idat = deflated(bad_filter_raw);

  test_png too_short = png;
  too_short.idat = deflated(std::string(3 * 28, '\0'));

  test_png damaged = png;
  damaged.idat[5] = static_cast<char>(0xff);
  damaged.idat[6] = static_cast<char>(0xff);

  const struct {
    const char* name;
    std::string bytes;
    std::string report;
  } cases[] = {
      {"a bad checksum in the image data", bad_second_chunk, png_report(SPNG_ECHUNK_CRC)},
      {"the file cut in its image data", cut, "cubedither: PNG: unexpected end of file, at row 1 of 6"},
      {"a filter type of 5", bad_filter.file(1000), png_report(SPNG_EFILTER)},
      {"a stream of three rows of six", too_short.file(1000), png_report(SPNG_EIDAT_TOO_SHORT)},
      {"a damaged stream", damaged.file(1000), png_report(SPNG_EIDAT_STREAM)},
      {"a second header after the data", png.file(1000, ihdr_again), png_report(SPNG_ECHUNK_POS)},
      {"an unknown critical chunk after the data", png.file(1000, unknown_critical),
       png_report(SPNG_ECHUNK_UNKNOWN_CRITICAL)},
      {"image data after a text after the data", png.file(1000, late_data), png_report(SPNG_ECHUNK_POS)},
      {"a bad text checksum after the data", png.file(1000, bad_text), png_report(SPNG_ECHUNK_CRC)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool as_file : {false, true}) EXPECT_EQ(report_of([&] { read_bytes(c.bytes, as_file); }), c.report);
  }
  // Image data chunks after the stream has ended are read and skipped.
  std::string extra = png.file(1000);
  std::string more;
  more += png_chunk("IDAT", "anything");
  extra.insert(8 + 25 + 12 + png.idat.size() + 12, more);
  EXPECT_EQ(read_png(extra, 9).pixels, png.pixels);
}

// The chunks after the image data are checked against those before it,
// as libspng checks them where it decodes the rows (the check replays the
// chunks before the data that libspng keeps); where the chunks before the
// data are too many to replay, libspng decodes the rows, with the same
// outcome.
TEST(PngReader, ChunksAfterTheDataAreCheckedAgainstThoseBeforeIt) {
  const test_png png({2, 8, 3}, 9, 6, 3);
  const std::string time = png_chunk("tIME", std::string("\x07\xea\x0c\x11\x14\x00\x00", 7));
  const auto texts = [](int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
      out += png_chunk("tEXt", "Comment" + std::string(1, '\0') + std::string(std::size_t{512} << 10, 't'));
    }
    return out;
  };
  // Unknown ancillary chunks, which libspng skips: 10 MiB in all.
  std::string skipped;
  for (int i = 0; i < 20; ++i) skipped += png_chunk("skIp", std::string(std::size_t{512} << 10, 'x'));
  const auto with = [&](const std::string& before, const std::string& after) {
    std::string file = png.file(1000, after);
    file.insert(8 + 25, before);
    return file;
  };
  const struct {
    const char* name;
    std::string before;
    std::string after;
    std::string report;  // empty where the pixels are read
  } cases[] = {
      {"a time before and after the data", time, time, ""},
      {"7 MiB of text before the data", texts(14), "", ""},
      {"1 MiB of text after the data", "", texts(2), ""},
      // Past libspng's cache of 8 MiB, counted from the first text.
      {"7 MiB of text before the data and 1 MiB after", texts(14), texts(2), png_report(SPNG_ECHUNK_LIMITS)},
  };
  for (const auto& c : cases) {
    for (const bool many_before : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (many_before ? ", after 10 MiB of other chunks" : ""));
      const std::string file = with((many_before ? skipped : "") + c.before, c.after);
      if (c.report.empty()) {
        EXPECT_EQ(read_png(file, 9).pixels, png.pixels);
      } else {
        EXPECT_EQ(report_of([&] { read_bytes(file); }), c.report);
      }
    }
  }
}

// libspng calls the reader's input from C: the input buffer's growth
// failing there is the program's report of memory, not an exception
// through libspng's frames.
TEST(PngReader, NoMemoryForTheInputWhileLibspngReadsIsReported) {
  if (!failing_allocations::available) GTEST_SKIP() << "operator new is the thread sanitizer's";
  const std::string text = png_chunk("tEXt", "Comment" + std::string(1, '\0') + std::string(300000, 'x'));
  const std::string head = png_head(4, 3);
  deflate_bits bits;
  const std::string raw = png_raw_rows(3, 12);
  bits.fixed_literals(true, raw);
  const std::string png = png_file(head + text, {zlib_head() + bits.bytes() + big_endian(tiny_adler32(raw))});
  ASSERT_EQ(report_of([&] { read_bytes(png); }), "");
  // The buffer grows to 128 KiB on its third refill, inside the chunk.
  memory_stream in(png);
  const std::string report = report_of([&] {
    const failing_allocations failing(std::size_t{100} << 10);
    image_reader reader(in.stream);
  });
  EXPECT_EQ(report, "cubedither: out of memory for an image of 4 by 3 pixels");
}

// Streams that libspng takes, as it asks zlib for the rows only, but that
// do not end as a zlib stream ends: the reader reads the stream to its end
// (its final block, its Adler-32), so a stream that stops after the rows
// without them, or is damaged past the rows, is refused once the chunks
// after it are sound; bytes after the stream's end, in the stream's last
// chunk, or in image data chunks after it, are read and skipped.
TEST(PngReader, StreamsAreReadToTheirEndPastTheRows) {
  const std::string raw = png_raw_rows(3, 12);
  const auto stream = [&](bool final, void (*after)(deflate_bits&), const std::string& tail) {
    deflate_bits bits;
    bits.fixed_literals(final, raw);
    if (after != nullptr) after(bits);
    return zlib_head() + bits.bytes() + tail;
  };
  const std::string adler = big_endian(tiny_adler32(raw));
  const std::string too_short = png_report(SPNG_EIDAT_TOO_SHORT);
  const std::string damaged = png_report(SPNG_EIDAT_STREAM);
  // The rows, sync-flushed; and a final block of four more bytes.
  const std::string synced = stream(false, [](deflate_bits& b) { b.stored(false, ""); }, "");
  deflate_bits more;
  more.fixed_literals(true, "past");
  const std::string past = more.bytes();
  const struct {
    const char* name;
    std::vector<std::string> chunks;
    std::string report;  // empty where the pixels are read
  } cases[] = {
      {"no final block", {stream(false, nullptr, "")}, too_short},
      {"a sync flush and no more", {synced}, too_short},
      {"a sync flush cut by a byte", {synced.substr(0, synced.size() - 1)}, too_short},
      {"no checksum", {stream(true, nullptr, "")}, too_short},
      {"half a checksum", {stream(true, nullptr, adler.substr(0, 2))}, too_short},
      {"a bad checksum", {stream(true, nullptr, big_endian(tiny_adler32(raw) ^ 1))}, damaged},
      {"a bad block type after a byte past the rows", {stream(false, [](deflate_bits& b) {
         b.fixed_literals(false, "x");
         b.put(1, 1);
         b.put(3, 2);
       }, "")}, damaged},
      {"a bad checksum in a later chunk", {synced, past + adler}, damaged},
      {"bytes after the checksum", {stream(true, nullptr, adler + "junk")}, ""},
      {"the checksum in a later chunk, then junk", {stream(true, nullptr, ""), adler + "junk"}, ""},
      {"more data past the rows, in a later chunk", {synced, past + big_endian(tiny_adler32(raw + "past"))}, ""},
  };
  std::vector<rgb_pixel> pixels;
  for (std::size_t i = 0; i < raw.size(); i += 13) {
    for (std::size_t x = 0; x < 4; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(raw.data()) + i + 1 + 3 * x;
      pixels.push_back({p[0], p[1], p[2]});
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = png_file(png_head(4, 3), c.chunks);
    if (c.report.empty()) {
      EXPECT_EQ(read_png(file, 5).pixels, pixels);
    } else {
      for (bool as_file : {false, true}) EXPECT_EQ(report_of([&] { read_bytes(file, as_file); }), c.report);
    }
  }
}

// A stream that fails past the rows is reported once the rest of the file
// has been checked as libspng checks it: a fault that libspng reports
// there (a cut, a bad checksum of a later chunk, in the image data or
// after it) is reported in its place, as libspng reports it.
TEST(PngReader, FaultsOfTheChunksAfterAStreamFaultPastTheRowsComeFirst) {
  const std::string raw = png_raw_rows(3, 12);
  deflate_bits rows;
  rows.fixed_literals(false, raw);
  rows.stored(false, "");
  const std::string synced = zlib_head() + rows.bytes();
  deflate_bits end;
  end.fixed_literals(true, "");
  const std::string ended = end.bytes() + big_endian(tiny_adler32(raw));
  const std::string head = png_head(4, 3);
  const std::string iend = png_chunk("IEND", "");
  const std::string damaged = png_chunk("IDAT", "\xff\xff\xff");
  const struct {
    const char* name;
    std::string file;
    std::string report;
  } cases[] = {
      {"a damaged chunk past the rows", head + png_chunk("IDAT", synced) + damaged + iend,
       png_report(SPNG_EIDAT_STREAM)},
      {"a damaged chunk past the rows, then the file cut",
       head + png_chunk("IDAT", synced) + damaged + png_chunk("IDAT", ended).substr(0, 9),
       "cubedither: PNG: unexpected end of file, at row 3 of 3"},
      {"a damaged chunk past the rows, then a bad checksum",
       head + png_chunk("IDAT", synced) + damaged + png_chunk("IDAT", ended, true) + iend,
       png_report(SPNG_ECHUNK_CRC)},
      {"a bad checksum past the rows, then a damaged chunk",
       head + png_chunk("IDAT", synced) + png_chunk("IDAT", "\x03", true) + damaged + iend,
       png_report(SPNG_ECHUNK_CRC)},
      {"a stream that never ends, then a bad text checksum",
       head + png_chunk("IDAT", synced) + png_chunk("tEXt", std::string("a\0b", 3), true) + iend,
       png_report(SPNG_ECHUNK_CRC)},
      {"the stream's end in a later chunk", head + png_chunk("IDAT", synced) + png_chunk("IDAT", ended) + iend, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool as_file : {false, true}) EXPECT_EQ(report_of([&] { read_bytes(c.file, as_file); }), c.report);
  }
}

#endif
