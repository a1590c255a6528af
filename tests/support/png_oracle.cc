#include "tests/support/png_oracle.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imagelib/memory_policy.h"

namespace {

// The file as a stream that ends where the bytes do.
struct spng_source {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  bool hit_end = false;

  static int read(spng_ctx*, void* user, void* target, std::size_t length) {
    auto& self = *static_cast<spng_source*>(user);
    if (self.bytes.size() - self.at < length) {
      self.hit_end = true;
      return SPNG_IO_EOF;
    }
    std::memcpy(target, self.bytes.data() + self.at, length);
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

// The data of the image data chunks, from the first to the last of those
// in a row, concatenated; as far as the file goes.
std::vector<std::uint8_t> image_data_of(std::span<const std::uint8_t> file) {
  const auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) v = v << 8 | file[at + k];
    return v;
  };
  std::vector<std::uint8_t> data;
  bool seen = false;
  for (std::size_t at = 8; at <= file.size() && file.size() - at >= 8;) {
    const std::size_t length = u32(at);
    const bool idat = std::memcmp(file.data() + at + 4, "IDAT", 4) == 0;
    if (seen && !idat) break;
    seen = seen || idat;
    const std::size_t body = std::min(length, file.size() - at - 8);
    if (idat) data.insert(data.end(), file.begin() + at + 8, file.begin() + at + 8 + body);
    if (body < length || file.size() - at - 8 - body < 4) break;
    at += 12 + length;
  }
  return data;
}

}  // namespace

std::optional<png_outcome> libspng_png_outcome(std::span<const std::uint8_t> file, bool sixteen) {
  spng_source source{file};
  bool keyed = false;
  spng_ctx* ctx = spng_ctx_new(0);
  if (ctx == nullptr) std::abort();
  png_outcome result;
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
      keyed = c == 0;  // a layout the reader leaves to libspng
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
    result.report = report_of(code, row, rows);
    result.samples.clear();
  }
  return result;
}

int full_inflate_fault(std::span<const std::uint8_t> file) {
  const std::vector<std::uint8_t> stream = image_data_of(file);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return SPNG_EMEM;
  std::size_t given = 0;
  unsigned char out[4096];
  int result = Z_OK;
  for (;;) {
    if (z.avail_in == 0 && given < stream.size()) {
      // In pieces that fit zlib's count of input.
      const std::size_t piece = std::min<std::size_t>(stream.size() - given, std::size_t{1} << 30);
      z.next_in = const_cast<Bytef*>(stream.data() + given);
      z.avail_in = static_cast<uInt>(piece);
      given += piece;
    }
    z.next_out = out;
    z.avail_out = sizeof out;
    result = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR: every byte given taken and the stream not ended.
    if (result != Z_OK && !(result == Z_BUF_ERROR && given < stream.size())) break;
  }
  inflateEnd(&z);
  if (result == Z_STREAM_END) return 0;
  return result == Z_BUF_ERROR ? SPNG_EIDAT_TOO_SHORT : SPNG_EIDAT_STREAM;
}

// libspng reading the image has checked every chunk's framing and checksum,
// image data chunks after the rows too, so no fault of the chunks comes
// before zlib's.
std::optional<png_outcome> expected_png_outcome(std::span<const std::uint8_t> file, bool sixteen) {
  std::optional<png_outcome> out = libspng_png_outcome(file, sixteen);
  if (!out || !out->report.empty()) return out;
  if (const int fault = full_inflate_fault(file)) {
    out->report = std::string("PNG: ") + spng_strerror(fault);
    out->samples.clear();
  }
  return out;
}
