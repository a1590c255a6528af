// PNG rows decoded by the reader itself against libspng's own decode of
// the same bytes (the oracle): small PNGs of every layout the reader
// decodes itself, their image data damaged byte by byte with the chunks'
// checksums mended, their stream's end cut off, or the file cut short,
// give the same pixels or the same report as libspng gives; but where
// libspng takes a stream that zlib, inflating it to its end, refuses (libspng
// asks zlib for the rows only), the reader refuses it (the oracle in
// tests/support/png_oracle.h, which the PNG fuzzer uses too).
// CUBEDITHER_PNG_MUTANTS sets how many mutants (by hand, for a larger run).
#include <gtest/gtest.h>

#ifdef CUBEDITHER_PNG

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "imagelib/read/image_reader.h"
#include "imagelib/read/input_buffer.h"
#include "imagelib/read/png_image_data.h"
#include "imagelib/read/png_staged_rows.h"
#include "tests/support/png_oracle.h"
#include "tests/support/tiny_png.h"
#include "tests/test_support.h"

namespace {

struct outcome {
  std::string report;                   // empty when the image was read
  std::vector<std::uint32_t> samples;   // RGBA of every pixel, 16 bits
  bool operator==(const outcome&) const = default;
};

// The oracle's outcome of a mutant, as the reader reports it, in 16 bits.
outcome from_oracle(const std::optional<png_outcome>& oracle) {
  if (!oracle) return {"(libspng found a tRNS chunk)", {}};  // no mutant has one
  outcome out{oracle->report.empty() ? "" : "cubedither: " + oracle->report, {}};
  out.samples.assign(oracle->samples.begin(), oracle->samples.end());
  return out;
}

std::span<const std::uint8_t> bytes_of(const std::string& file) {
  return {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
}

// libspng's decode of the file alone.
outcome libspng_outcome(const std::string& file) { return from_oracle(libspng_png_outcome(bytes_of(file), true)); }

// The outcome the reader must give.
outcome expected_outcome(const std::string& file) {
  return from_oracle(expected_png_outcome(bytes_of(file), true));
}

// The reader's outcome, its samples scaled to 16 bits as libspng's are.
outcome reader_outcome(const std::string& bytes) {
  outcome out;
  memory_stream in(bytes);
  try {
    image_reader reader(in.stream);
    const std::uint32_t scale = reader.maxval() == 255 ? 257 : 1;
    std::vector<rgb_pixel> pixels(64);
    std::vector<std::uint32_t> alpha(64);
    while (!reader.done()) {
      const std::size_t count = reader.next_piece(pixels.size());
      reader.read({pixels.data(), count}, {alpha.data(), count});
      for (std::size_t i = 0; i < count; ++i) {
        for (std::uint32_t s : {pixels[i].red, pixels[i].green, pixels[i].blue, alpha[i]}) {
          out.samples.push_back(s * scale);
        }
      }
    }
  } catch (const pm_failure& failure) {
    out.report = failure.line;
    out.samples.clear();
  }
  return out;
}

struct layout {
  int color_type;
  int depth;
  std::size_t samples;
};

const layout layouts[] = {{0, 8, 1}, {4, 8, 2}, {2, 8, 3}, {6, 8, 4}, {0, 16, 1}, {4, 16, 2}, {2, 16, 3}, {6, 16, 4}};

// The image data of a PNG, and the PNG around it in chunks of `piece`.
struct sample_png {
  std::string head;
  std::string stream;
  std::size_t piece;

  std::string file() const {
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < stream.size(); at += piece) chunks.push_back(stream.substr(at, piece));
    return png_file(head, chunks);
  }
};

// Rows of few distinct bytes, so that the stream has matches and codes of
// many lengths, each row filtered by a random type (unfiltered bytes pass
// for filtered ones: any bytes are a row).
sample_png make_sample(std::mt19937& random, const layout& l, std::uint32_t cols, std::uint32_t rows) {
  const std::size_t row_bytes = cols * l.samples * static_cast<std::size_t>(l.depth / 8);
  std::string raw;
  const unsigned alphabet = 2 + random() % 40;
  for (std::uint32_t r = 0; r < rows; ++r) {
    raw += static_cast<char>(random() % 5);
    for (std::size_t i = 0; i < row_bytes; ++i) raw += static_cast<char>(random() % alphabet * 5);
  }
  // Some streams are sync-flushed after the rows, then ended by an empty
  // final block, as streaming encoders write them.
  const bool synced = random() % 4 == 0;
  z_stream z{};
  deflateInit(&z, static_cast<int>(random() % 10));
  std::string stream(deflateBound(&z, static_cast<uLong>(raw.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(stream.data());
  z.avail_out = static_cast<uInt>(stream.size());
  if (synced) deflate(&z, Z_SYNC_FLUSH);
  deflate(&z, Z_FINISH);
  stream.resize(z.total_out);
  deflateEnd(&z);
  const std::size_t pieces[] = {stream.size(), 1 + random() % 40, 1 + stream.size() / 3};
  return {png_head(cols, rows, l.depth, l.color_type), stream, pieces[random() % 3]};
}

// A mutant: bytes of the image data changed, the stream's last bytes cut
// off, or the file cut short. The chunks' checksums are mended, so that
// the damage reaches the inflater.
std::string make_mutant(std::mt19937& random, sample_png png) {
  if (random() % 8 == 0) {
    // Cut after the header, which libspng reads for the reader too.
    const std::string file = png.file();
    return file.substr(0, png.head.size() + random() % (file.size() - png.head.size()));
  }
  if (random() % 8 == 0) {
    // The checksum, the final block's end or a sync flush cut off.
    png.stream.resize(png.stream.size() - std::min<std::size_t>(png.stream.size() - 1, 1 + random() % 6));
    return png.file();
  }
  const unsigned changes = 1 + random() % 3;
  for (unsigned k = 0; k < changes; ++k) {
    std::string& s = png.stream;
    const std::size_t at = random() % s.size();
    s[at] = static_cast<char>(random() % 3 == 0 ? s[at] ^ (1 << random() % 8) : random());
  }
  const std::string file = png.file();
  if (random() % 8 != 0) return file;
  // Damaged, then cut short: where the damage is past the rows, libspng's
  // report of the cut is the reader's too.
  return file.substr(0, file.size() - 1 - random() % (file.size() - png.head.size()));
}

std::size_t mutant_count() {
  const char* count = std::getenv("CUBEDITHER_PNG_MUTANTS");
  return count != nullptr ? std::strtoul(count, nullptr, 10) : 600;
}

// What the image data of a file gives, row by row: each row's code and, up
// to the first fault, its bytes; then, after the last row, finish()'s code
// and the stream's fault.
struct rows_trace {
  std::vector<int> codes;
  std::string bytes;
  int finish = 0;
  int stream_fault = 0;
  bool operator==(const rows_trace&) const = default;
};

// The rows of `file` (after `head`, which its first IDAT chunk follows) as
// png_image_data gives them on one thread, or, for `slots` of 2 or more, as
// png_staged_rows gives them from a ring of that many rows. Nothing for a
// file cut in the first chunk's header, or when no thread can be started.
std::optional<rows_trace> trace_rows(const std::string& file, const sample_png& png, const layout& l,
                                     std::uint32_t cols, std::uint32_t rows, std::size_t slots) {
  const std::size_t start = png.head.size() + 8;
  if (file.size() < start) return std::nullopt;
  memory_stream bytes(file);
  input_buffer in(bytes.stream);
  in.available(start);
  in.consume(start);
  const std::size_t bpp = l.samples * static_cast<std::size_t>(l.depth / 8);
  const std::size_t row_bytes = cols * bpp;
  png_image_data data(in, png_read_u32(reinterpret_cast<const unsigned char*>(file.data()) + png.head.size()),
                      row_bytes, bpp, rows);
  std::optional<png_staged_rows> staged;
  if (slots >= 2) {
    staged.emplace(data, row_bytes, bpp, rows, slots);
    if (!staged->running()) return std::nullopt;
  }
  rows_trace trace;
  for (std::uint32_t r = 0; r < rows; ++r) {
    const unsigned char* row = nullptr;
    const int code = staged ? staged->next_row(row) : data.next_row(row);
    trace.codes.push_back(code);
    if (code != 0) return trace;
    trace.bytes.append(reinterpret_cast<const char*>(row), row_bytes);
  }
  trace.finish = staged ? staged->finish() : data.finish();
  trace.stream_fault = data.stream_fault();
  return trace;
}

}  // namespace

// The rows inflated on a second thread, into rings of 2, 3 and as many
// rows as the image has (of which the inflating thread fills the rows
// ahead while the rows before are read), give every row and every fault,
// at its row, as the image data read on one thread gives them.
TEST(PngMutants, OnASecondThreadTheRowsGiveTheOutcomeOfOne) {
  std::mt19937 random(2028);
  std::size_t failed = 0, faults = 0;
  const std::size_t count = mutant_count() / 2;
  for (std::size_t n = 0; n < count && failed < 10; ++n) {
    const layout& l = layouts[n % 8];
    const bool wide = n % 16 < 2;
    const std::uint32_t cols = wide ? 500 + random() % 300 : 1 + random() % 40;
    const std::uint32_t rows = 1 + random() % (wide ? 12 : 40);
    const sample_png png = make_sample(random, l, cols, rows);
    const std::string file = n % 8 == 0 ? png.file() : make_mutant(random, png);
    const std::optional<rows_trace> one = trace_rows(file, png, l, cols, rows, 0);
    if (!one) continue;
    faults += one->codes.back() != 0 || one->finish != 0 || one->stream_fault != 0;
    for (const std::size_t slots : {std::size_t{2}, std::size_t{3}, std::size_t{rows}}) {
      const std::optional<rows_trace> two = trace_rows(file, png, l, cols, rows, slots);
      if (!two) continue;
      if (*two != *one) {
        ++failed;
        ADD_FAILURE() << "mutant " << n << " with " << slots << " slots: " << two->codes.size() << " rows (code "
                      << two->codes.back() << "), finish " << two->finish << ", where one thread gives "
                      << one->codes.size() << " rows (code " << one->codes.back() << "), finish " << one->finish;
      }
    }
  }
  // Most mutants are faulty.
  EXPECT_GT(faults, count / 4);
}

TEST(PngMutants, DamagedImageDataGivesLibspngsOutcome) {
  std::mt19937 random(2026);
  std::size_t failed = 0, refused = 0, beyond = 0;
  const std::size_t count = mutant_count();
  for (std::size_t n = 0; n < count && failed < 10; ++n) {
    const layout& l = layouts[n % 8];
    // Every eighth image is wide enough for libspng's 8192-byte pieces.
    const bool large = n % 64 < 8;
    const sample_png png = make_sample(random, l, large ? 500 + random() % 300 : 1 + random() % 40,
                                       large ? 10 + random() % 10 : 1 + random() % 12);
    if (n < 8) {
      // The sound image first.
      EXPECT_EQ(reader_outcome(png.file()), libspng_outcome(png.file()));
    }
    const std::string mutant = make_mutant(random, png);
    const outcome libspng = libspng_outcome(mutant);
    const outcome expected = expected_outcome(mutant);
    const outcome got = reader_outcome(mutant);
    refused += !libspng.report.empty();
    beyond += libspng.report.empty() && !expected.report.empty();
    if (got != expected) {
      ++failed;
      ADD_FAILURE() << "mutant " << n << ": expected \"" << expected.report << "\" (" << expected.samples.size()
                    << " samples), reader \"" << got.report << "\" (" << got.samples.size() << " samples)";
    }
  }
  if (std::getenv("CUBEDITHER_PNG_MUTANTS") != nullptr) {
    std::printf("%zu mutants, %zu refused by libspng, %zu more by zlib's whole inflate, %zu outcomes differ\n",
                count, refused, beyond, failed);
  }
  // Some streams libspng takes are refused.
  EXPECT_GT(beyond, 0u);
  // Most mutants are refused, some are read.
  EXPECT_GT(refused, count / 4);
  EXPECT_LT(refused, count);
}

#endif
