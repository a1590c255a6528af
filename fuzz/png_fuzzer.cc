// The PNG reader on PNG files whose chunks' checksums are right (see
// png_mutator.cc), against libspng's own decoding of the same bytes, row by
// row as the reader has it decode other layouts, for the layouts whose rows
// the reader inflates and unfilters itself (non-interlaced grey, grey and
// alpha, RGB and RGBA of 8 and 16 bits, without tRNS): the same pixels and
// alphas, or the same report. Rows are read in pieces of 1 to 7 pixels or whole, from memory or
// from a file.
#include <spng.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/png_chunks.h"
#include "fuzz/png_claims.h"
#include "imagelib/image_reader.h"
#include "imagelib/memory_policy.h"
#include "imagelib/vorlix.h"
#include "tests/support/byte_streams.h"

namespace {

// Images of at most this many pixels are compared sample by sample.
constexpr std::uint64_t compared_pixels = std::uint64_t{1} << 18;

struct outcome {
  std::string fault;                   // empty when the image was read
  std::vector<std::uint16_t> samples;  // red, green, blue, alpha of each pixel
};

outcome through_reader(const std::uint8_t* data, std::size_t size, bool keep) {
  memory_stream in(std::string(reinterpret_cast<const char*>(data), size), (size & 1) != 0);
  if (in.stream == nullptr) std::abort();
  outcome result;
  try {
    image_reader reader(in.stream);
    const std::size_t piece = size % 3 == 0 ? reader.segment_size() : 1 + size % 7;
    std::vector<rgb_pixel> pixels(piece);
    std::vector<std::uint32_t> alpha(piece);
    const std::uint32_t maxval = reader.maxval();
    while (!reader.done()) {
      const std::size_t count = reader.next_piece(piece);
      reader.read({pixels.data(), count}, {alpha.data(), count});
      for (std::size_t i = 0; i < count; ++i) {
        const rgb_pixel& p = pixels[i];
        if (p.red > maxval || p.green > maxval || p.blue > maxval || alpha[i] > maxval) std::abort();
        if (keep) {
          result.samples.insert(result.samples.end(),
                                {static_cast<std::uint16_t>(p.red), static_cast<std::uint16_t>(p.green),
                                 static_cast<std::uint16_t>(p.blue), static_cast<std::uint16_t>(alpha[i])});
        }
      }
    }
  } catch (const pm_failure& failure) {
    // Without the program's name before it.
    const std::string line = failure.what();
    const std::size_t at = line.find(": ");
    result.fault = at == std::string::npos ? line : line.substr(at + 2);
    result.samples.clear();
  }
  return result;
}

// libspng reading the bytes as the reader has it read them: the same
// limits, checksums checked, and a stream that ends where the bytes do.
struct spng_source {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool hit_end = false;

  static int read(spng_ctx*, void* user, void* target, std::size_t length) {
    auto& self = *static_cast<spng_source*>(user);
    if (self.size - self.at < length) {
      self.hit_end = true;
      return SPNG_IO_EOF;
    }
    std::memcpy(target, self.data + self.at, length);
    self.at += length;
    return 0;
  }
};

// What the reader reports for libspng's code `code` at row `row`, once
// the header has given `rows`.
std::string report_of(int code, std::uint32_t row, std::uint32_t rows) {
  if (code != SPNG_IO_EOF) return std::string("PNG: ") + spng_strerror(code);
  if (rows == 0) return "PNG: unexpected end of file in the header";
  return "PNG: unexpected end of file, at row " + std::to_string(row + 1) + " of " + std::to_string(rows);
}

// libspng decoding the rows one by one, as the reader has it decode the
// layouts whose rows it does not unfilter itself, and checking the chunks
// after them to the end; nothing when libspng finds a tRNS chunk.
std::optional<outcome> through_spng(const std::uint8_t* data, std::size_t size, bool sixteen) {
  spng_source source{data, size};
  bool keyed = false;
  spng_ctx* ctx = spng_ctx_new(0);
  if (ctx == nullptr) std::abort();
  outcome result;
  std::uint32_t rows = 0;
  std::uint32_t row = 0;
  const int format = sixteen ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  const auto code = [&]() -> int {
    if (int c = spng_set_png_stream(ctx, spng_source::read, &source)) return c;
    if (int c = spng_set_image_limits(ctx, memory_policy::png_largest_side, memory_policy::png_largest_side)) {
      return c;
    }
    if (int c = spng_set_chunk_limits(ctx, memory_policy::png_largest_chunk,
                                      memory_policy::png_chunk_cache_bytes)) {
      return c;
    }
    if (int c = spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR)) return c;
    spng_ihdr ihdr{};
    if (int c = spng_get_ihdr(ctx, &ihdr)) return c;
    rows = ihdr.height;
    spng_trns trns{};
    if (int c = spng_get_trns(ctx, &trns); c != SPNG_ECHUNKAVAIL) {
      keyed = c == 0;  // a layout the reader leaves to libspng, where framing hid the chunk
      return c;
    }
    if (int c = spng_decode_image(ctx, nullptr, 0, format, SPNG_DECODE_PROGRESSIVE)) return c;
    std::vector<std::uint8_t> line(std::size_t{ihdr.width} * 4 * (sixteen ? 2 : 1));
    for (row = 0; row < rows; ++row) {
      const int c = spng_decode_row(ctx, line.data(), line.size());
      if (c != 0 && c != SPNG_EOI) return c;
      if (sixteen) {
        for (std::size_t i = 0; i < line.size(); i += 2) {
          std::uint16_t v;  // in the host's order
          std::memcpy(&v, line.data() + i, 2);
          result.samples.push_back(v);
        }
      } else {
        result.samples.insert(result.samples.end(), line.begin(), line.end());
      }
    }
    row = rows - 1;
    if (int c = spng_decode_chunks(ctx)) return c;
    // An end chunk whose checksum is cut short is taken as whole by libspng.
    return source.hit_end ? SPNG_IO_EOF : 0;
  }();
  spng_ctx_free(ctx);
  if (keyed) return std::nullopt;
  if (code != 0) {
    result.fault = report_of(code, row, rows);
    result.samples.clear();
  }
  return result;
}

// Whether the reader unfilters this file's rows itself: a direct-colour,
// non-interlaced image of 8 or 16 bits without tRNS before its image data.
bool own_rows(const png_file& file, const png_header& header) {
  const bool direct = header.color_type == 0 || header.color_type == 2 || header.color_type == 4 ||
                      header.color_type == 6;
  if (!direct || (header.depth != 8 && header.depth != 16) || header.interlace != 0) return false;
  for (const png_chunk& chunk : file.chunks) {
    if (chunk.type == "IDAT") break;
    if (chunk.type == "tRNS") return false;
  }
  return true;
}

void report_mismatch(const outcome& reader, const outcome& spng) {
  std::size_t first = 0;
  while (first < std::min(reader.samples.size(), spng.samples.size()) &&
         reader.samples[first] == spng.samples[first]) {
    ++first;
  }
  std::fprintf(stderr, "reader:  %s (%zu samples)\nlibspng: %s (%zu samples)\nfirst difference at sample %zu\n",
               reader.fault.empty() ? "image" : reader.fault.c_str(), reader.samples.size(),
               spng.fault.empty() ? "image" : spng.fault.c_str(), spng.samples.size(), first);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (claims_large_interlaced_png({data, size})) return 0;
  const std::optional<png_file> file = parse_png({data, size});
  const png_header header = file ? header_of(*file).value_or(png_header{}) : png_header{};
  const bool compared = file && own_rows(*file, header) && header.width > 0 && header.height > 0 &&
                        std::uint64_t{header.width} * header.height <= compared_pixels;
  const outcome reader = through_reader(data, size, compared);
  if (!compared) return 0;
  const std::optional<outcome> spng = through_spng(data, size, header.depth == 16);
  if (spng && (reader.fault != spng->fault || reader.samples != spng->samples)) report_mismatch(reader, *spng);
  return 0;
}
