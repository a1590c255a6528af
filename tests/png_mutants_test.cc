// PNG rows decoded by the reader itself against libspng's own decode of
// the same bytes (the oracle): small PNGs of every layout the reader
// decodes itself, their image data damaged byte by byte with the chunks'
// checksums mended, their stream's end cut off, or the file cut short,
// give the same pixels or the same report as libspng gives; but where
// libspng takes a stream that zlib, inflating it to its end, refuses (libspng
// asks zlib for the rows only), the reader refuses it. CUBEDITHER_PNG_MUTANTS
// sets how many mutants (by hand, for a larger run).
#include <gtest/gtest.h>

#ifdef CUBEDITHER_PNG

#include <spng.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imagelib/image_reader.h"
#include "tests/support/tiny_png.h"
#include "tests/test_support.h"

namespace {

struct outcome {
  std::string report;                   // empty when the image was read
  std::vector<std::uint32_t> samples;   // RGBA of every pixel, 16 bits
  bool operator==(const outcome&) const = default;
};

struct memory_source {
  const std::string& bytes;
  std::size_t at = 0;
  bool hit_end = false;
};

int read_memory(spng_ctx*, void* user, void* target, std::size_t length) {
  auto& source = *static_cast<memory_source*>(user);
  const std::size_t have = std::min(length, source.bytes.size() - source.at);
  std::memcpy(target, source.bytes.data() + source.at, have);
  source.at += have;
  if (have < length) {
    source.hit_end = true;
    return SPNG_IO_EOF;
  }
  return 0;
}

// libspng's decode of a non-interlaced PNG, row by row, then its chunks to
// the end, with the limits and checksum actions the reader sets, reported
// as the reader reports libspng's faults.
outcome libspng_outcome(const std::string& bytes) {
  memory_source source{bytes};
  spng_ctx* ctx = spng_ctx_new(0);
  outcome out;
  std::uint32_t rows = 0;
  const auto fault = [&](int code, std::uint32_t row) {
    if (code == SPNG_IO_EOF) {
      out.report = rows == 0 ? "cubedither: PNG: unexpected end of file in the header"
                             : "cubedither: PNG: unexpected end of file, at row " + std::to_string(row + 1) +
                                   " of " + std::to_string(rows);
    } else {
      out.report = std::string("cubedither: PNG: ") + spng_strerror(code);
    }
    out.samples.clear();
  };
  spng_set_png_stream(ctx, read_memory, &source);
  spng_set_image_limits(ctx, 1u << 24, 1u << 24);
  spng_set_chunk_limits(ctx, 1u << 20, 8u << 20);
  spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  spng_ihdr ihdr{};
  int code = spng_get_ihdr(ctx, &ihdr);
  if (code == 0) {
    rows = ihdr.height;
    code = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA16, SPNG_DECODE_PROGRESSIVE);
  }
  if (code != 0) {
    fault(code, 0);
    spng_ctx_free(ctx);
    return out;
  }
  std::vector<std::uint16_t> row(std::size_t{ihdr.width} * 4);
  for (std::uint32_t y = 0; y < rows; ++y) {
    code = spng_decode_row(ctx, row.data(), row.size() * 2);
    if (code != 0 && code != SPNG_EOI) {
      fault(code, y);
      spng_ctx_free(ctx);
      return out;
    }
    out.samples.insert(out.samples.end(), row.begin(), row.end());
  }
  code = spng_decode_chunks(ctx);
  if (code == 0 && source.hit_end) code = SPNG_IO_EOF;
  if (code != 0) fault(code, rows - 1);
  spng_ctx_free(ctx);
  return out;
}

// The data of the image data chunks, from the first to the last of those
// in a row, concatenated; as far as the file goes.
std::string image_data_of(const std::string& file) {
  const auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(file[at + k]);
    return v;
  };
  std::string data;
  bool seen = false;
  for (std::size_t at = 8; at + 8 <= file.size();) {
    const std::size_t length = u32(at);
    const bool idat = file.compare(at + 4, 4, "IDAT") == 0;
    if (seen && !idat) break;
    seen = seen || idat;
    if (idat) data += file.substr(at + 8, std::min(length, file.size() - at - 8));
    if (length > file.size()) break;
    at += 12 + length;
  }
  return data;
}

// zlib's verdict on a whole stream, inflated to its end (output thrown
// away, bytes after the end allowed): 0, or the code the reader reports.
int full_inflate_fault(const std::string& stream) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return SPNG_EMEM;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  unsigned char out[4096];
  int result = Z_OK;
  do {
    z.next_out = out;
    z.avail_out = sizeof out;
    result = inflate(&z, Z_NO_FLUSH);
  } while (result == Z_OK);
  inflateEnd(&z);
  if (result == Z_STREAM_END) return 0;
  // Z_BUF_ERROR: every byte taken and the stream not ended.
  return result == Z_BUF_ERROR ? SPNG_EIDAT_TOO_SHORT : SPNG_EIDAT_STREAM;
}

// The outcome the reader must give: libspng's, but where libspng reads the
// image and zlib refuses the whole stream, zlib's fault. libspng reading
// the image has checked every chunk's framing and checksum, image data
// chunks after the rows too, so no fault of the chunks comes before it.
outcome expected_outcome(const std::string& bytes) {
  outcome out = libspng_outcome(bytes);
  if (!out.report.empty()) return out;
  if (const int fault = full_inflate_fault(image_data_of(bytes))) {
    out.report = std::string("cubedither: PNG: ") + spng_strerror(fault);
    out.samples.clear();
  }
  return out;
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

}  // namespace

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
