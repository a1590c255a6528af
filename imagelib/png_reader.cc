// PNG input through libspng: the header, then rows decoded one at a time
// as the reader asks for them (interlaced images, whose rows come in
// passes, are decoded whole into memory that is touched as it fills).
#include "imagelib/png_reader.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "imagelib/checked.h"
#include "imagelib/memory_block.h"
#include "imagelib/memory_policy.h"
#include "imagelib/over_white.h"

namespace {

// Limits against hostile files: a row buffer holds at most this many
// pixels (128 MiB at 8 bytes a pixel), and ancillary chunks, which are kept
// whole, at most 1 MiB each and 8 MiB in all. Image data is streamed.
constexpr std::uint32_t largest_side = std::uint32_t{1} << 24;
constexpr std::size_t largest_chunk = std::size_t{1} << 20;
constexpr std::size_t largest_chunk_cache = std::size_t{8} << 20;

}  // namespace

class png_decoder {
 public:
  explicit png_decoder(input_buffer& in) : in(in), ctx(spng_ctx_new(0)) {
    if (ctx == nullptr) pm_error("PNG: out of memory");
  }
  ~png_decoder() { spng_ctx_free(ctx); }
  png_decoder(const png_decoder&) = delete;
  png_decoder& operator=(const png_decoder&) = delete;

  // Raises a fault of libspng, or of the stream beneath it, as a report.
  void check(int result, std::uint32_t row = 0) {
    if (result == SPNG_OK) return;
    if (stream_fault) throw *stream_fault;
    if (result == SPNG_IO_EOF) {
      if (rows == 0) pm_error("PNG: unexpected end of file in the header");
      pm_error("PNG: unexpected end of file, at row %u of %u", row + 1, rows);
    }
    pm_error("PNG: %s", spng_strerror(result));
  }

  static int read_stream(spng_ctx*, void* user, void* target, std::size_t length) {
    auto& self = *static_cast<png_decoder*>(user);
    auto* out = static_cast<unsigned char*>(target);
    try {
      while (length > 0) {
        const auto bytes =
            self.in.available(std::min(length, memory_policy::input_largest_bytes));
        if (bytes.empty()) return SPNG_IO_EOF;
        const std::size_t count = std::min(bytes.size(), length);
        std::memcpy(out, bytes.data(), count);
        self.in.consume(count);
        out += count;
        length -= count;
      }
    } catch (const pm_failure& failure) {
      // A read error: raised again once libspng has returned.
      self.stream_fault = failure;
      return SPNG_IO_ERROR;
    }
    return 0;
  }

  input_buffer& in;
  spng_ctx* ctx;
  std::optional<pm_failure> stream_fault;
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  bool sixteen = false;
  bool alpha = false;
  bool interlaced = false;
  std::size_t row_bytes = 0;
  std::vector<unsigned char> row;  // the current row, RGBA
  memory_block whole;              // an interlaced image, decoded at once
};

void png_decoder_free::operator()(png_decoder* png) const { delete png; }

png_handle open_png(input_buffer& in, png_header& header) {
  png_handle png(new png_decoder(in));
  spng_ctx* ctx = png->ctx;
  png->check(spng_set_png_stream(ctx, png_decoder::read_stream, png.get()));
  png->check(spng_set_image_limits(ctx, largest_side, largest_side));
  png->check(spng_set_chunk_limits(ctx, largest_chunk, largest_chunk_cache));
  spng_ihdr ihdr{};
  png->check(spng_get_ihdr(ctx, &ihdr));
  png->cols = ihdr.width;
  png->rows = ihdr.height;
  png->sixteen = ihdr.bit_depth == 16;
  // Looking for tRNS reads the chunks before the image data.
  spng_trns trns{};
  const int trns_result = spng_get_trns(ctx, &trns);
  if (trns_result != SPNG_ECHUNKAVAIL) png->check(trns_result);
  const bool has_trns = trns_result == SPNG_OK;
  png->alpha = has_trns || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
               ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  png->interlaced = ihdr.interlace_method != 0;
  png->row_bytes = std::size_t{png->cols} * (png->sixteen ? 8 : 4);
  const int format = png->sixteen ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  if (png->interlaced) {
    std::size_t size = 0;
    png->check(spng_decoded_image_size(ctx, format, &size));
    png->whole = allocate_block(size);
    if (!png->whole) pm_error("out of memory for an image of %u by %u pixels", png->cols, png->rows);
    png->check(spng_decode_image(ctx, png->whole.get(), size, format, SPNG_DECODE_TRNS));
  } else {
    png->row.resize(png->row_bytes);
    png->check(spng_decode_image(ctx, nullptr, 0, format,
                                 SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
  }
  header.cols = png->cols;
  header.rows = png->rows;
  header.maxval = png->sixteen ? 65535 : 255;
  header.alpha = png->alpha;
  return png;
}

void read_png(png_decoder& png, std::uint32_t row, std::uint32_t col,
              std::span<rgb_pixel> out, std::span<std::uint32_t> alpha) {
  const unsigned char* source = nullptr;
  if (png.interlaced) {
    source = static_cast<const unsigned char*>(png.whole.get()) + std::size_t{row} * png.row_bytes;
  } else {
    if (col == 0) {
      const int result = spng_decode_row(png.ctx, png.row.data(), png.row.size());
      if (result == SPNG_EOI) {
        // The last row: the rest of the file, to its end chunk, must be
        // sound too (the last image data's checksum among it).
        png.check(spng_decode_chunks(png.ctx), row);
      } else {
        png.check(result, row);
      }
    }
    source = png.row.data();
  }
  const std::uint32_t maxval = png.sixteen ? 65535 : 255;
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::uint32_t s[4];
    const std::size_t at = std::size_t{col} + i;
    for (int k = 0; k < 4; ++k) {
      if (png.sixteen) {
        // libspng gives 16-bit samples in the host's order.
        std::uint16_t v;
        std::memcpy(&v, source + at * 8 + 2 * k, 2);
        s[k] = v;
      } else {
        s[k] = source[at * 4 + k];
      }
    }
    rgb_pixel pixel{s[0], s[1], s[2]};
    if (!alpha.empty()) {
      alpha[i] = s[3];
    } else if (png.alpha) {
      pixel = {over_white(pixel.red, s[3], maxval), over_white(pixel.green, s[3], maxval),
               over_white(pixel.blue, s[3], maxval)};
    }
    out[i] = pixel;
  }
}
