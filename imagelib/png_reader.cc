// PNG input through libspng: the header, then rows decoded one at a time
// as the reader asks for them (interlaced images, whose rows come in
// passes, are decoded whole into memory that is touched as it fills), then
// the rest of the file to its end chunk.
#include "imagelib/png_reader.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "imagelib/array.h"
#include "imagelib/checked.h"
#include "imagelib/memory_block.h"
#include "imagelib/memory_policy.h"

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
        if (bytes.empty()) {
          self.hit_end = true;
          return SPNG_IO_EOF;
        }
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
  std::size_t channels = 4;  // decoded samples a pixel: RGBA, or RGB for 8-bit opaque images
  bool alpha = false;
  bool interlaced = false;
  bool decoded = false;  // every row has been decoded
  bool hit_end = false;  // the stream ended where libspng wanted more
  std::size_t row_bytes = 0;
  std::vector<unsigned char> row;  // the current row, RGBA
  memory_block whole;              // an interlaced image, decoded at once

  void decode_interlaced();
  void check_to_end();
};

// The rows of all seven passes, each into its place in the whole image,
// then the rest of the file. Without memory for the whole image the passes
// go through one row and the run ends as out of memory, once the file is
// known to be sound.
void png_decoder::decode_interlaced() {
  const auto size = array_bytes(rows, row_bytes);
  if (size) whole = allocate_block(*size);
  memory_block scratch;
  if (!whole) {
    scratch = allocate_block(row_bytes);
    if (!scratch) image_out_of_memory(cols, rows);
  }
  for (;;) {
    spng_row_info info{};
    // Some images (one row, one column) end with their last pass's row.
    const int where = spng_get_row_info(ctx, &info);
    if (where == SPNG_EOI) break;
    check(where);
    auto* target = whole ? static_cast<unsigned char*>(whole.get()) + info.row_num * row_bytes
                         : static_cast<unsigned char*>(scratch.get());
    const int result = spng_decode_row(ctx, target, row_bytes);
    if (result == SPNG_EOI) break;
    check(result, info.row_num);
  }
  check_to_end();
  if (!whole) image_out_of_memory(cols, rows);
}

void png_decoder::check_to_end() {
  check(spng_decode_chunks(ctx), rows - 1);
  // libspng takes an end chunk whose checksum is cut short as whole.
  if (hit_end) check(SPNG_IO_EOF, rows - 1);
  decoded = true;
}

void png_decoder_free::operator()(png_decoder* png) const { delete png; }

png_reader::png_reader(input_buffer& in) : png(new png_decoder(in)) {
  spng_ctx* ctx = png->ctx;
  png->check(spng_set_png_stream(ctx, png_decoder::read_stream, png.get()));
  png->check(spng_set_image_limits(ctx, memory_policy::png_largest_side, memory_policy::png_largest_side));
  png->check(spng_set_chunk_limits(ctx, memory_policy::png_largest_chunk, memory_policy::png_chunk_cache_bytes));
  // A damaged chunk is a damaged file, whether or not its content is used.
  png->check(spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR));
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
  // Opaque 8-bit images as RGB: a quarter fewer bytes to convert and copy.
  const bool rgb = !png->sixteen && !png->alpha;
  png->channels = rgb ? 3 : 4;
  png->row_bytes = std::size_t{png->cols} * png->channels * (png->sixteen ? 2 : 1);
  const int format = png->sixteen ? SPNG_FMT_RGBA16 : (rgb ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8);
  // Interlaced images are decoded on the first read, after the caller has
  // had the header.
  png->row.resize(png->interlaced ? 0 : png->row_bytes);
  png->check(spng_decode_image(ctx, nullptr, 0, format,
                               SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
  head.cols = png->cols;
  head.rows = png->rows;
  head.maxval = png->sixteen ? 65535 : 255;
  head.alpha = png->alpha;
}

void png_reader::read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
                      std::span<std::uint32_t> alpha) {
  png_decoder& png = *this->png;
  const unsigned char* source = nullptr;
  if (png.interlaced) {
    if (!png.decoded) png.decode_interlaced();
    source = static_cast<const unsigned char*>(png.whole.get()) + std::size_t{row} * png.row_bytes;
  } else {
    if (col == 0) {
      const int result = spng_decode_row(png.ctx, png.row.data(), png.row.size());
      // The last row gives SPNG_EOI.
      if (result != SPNG_EOI) png.check(result, row);
    }
    source = png.row.data();
  }
  if (png.channels == 3) {
    const unsigned char* p = source + std::size_t{col} * 3;
    for (std::size_t i = 0; i < out.size(); ++i, p += 3) out[i] = {p[0], p[1], p[2]};
    return;
  }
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
    out[i] = {s[0], s[1], s[2]};
    if (png.alpha) alpha[i] = s[3];
  }
}

void png_reader::finish() {
  if (!png->decoded) png->check_to_end();
}
