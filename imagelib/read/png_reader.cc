// PNG input: libspng reads and checks the header and the chunks before the
// image data. The rows of a non-interlaced image of 8- or 16-bit samples
// without a colour key, which is what photographs are, are then inflated
// and unfiltered here, a row at a time as the reader asks for them; those
// of any other image by libspng (interlaced images, whose rows come in
// passes, are decoded whole into memory that is touched as it fills).
// Then the rest of the file is checked to its end chunk by libspng.
#include "imagelib/read/png_reader.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "imagelib/array.h"
#include "imagelib/checked.h"
#include "imagelib/platform/memory_block.h"
#include "imagelib/memory_policy.h"
#include "imagelib/read/png_image_data.h"
#include "imagelib/read/png_inflate.h"

class png_decoder {
 public:
  explicit png_decoder(input_buffer& in) : in(in), ctx(spng_ctx_new(0)) {
    if (ctx == nullptr) pm_error("PNG: out of memory");
  }
  ~png_decoder() {
    spng_ctx_free(ctx);
    spng_ctx_free(trailer);
  }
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

  // libspng's reader. It is called from C: nothing may be thrown through
  // it, so a fault of the stream beneath (a read error, no memory for the
  // input) is kept, and raised again once libspng has returned.
  static int read_stream(spng_ctx*, void* user, void* target, std::size_t length) {
    auto& self = *static_cast<png_decoder*>(user);
    try {
      return self.read_into(static_cast<unsigned char*>(target), length);
    } catch (const pm_failure& failure) {
      self.stream_fault = failure;
    } catch (const std::bad_alloc&) {
      self.stream_fault = self.out_of_memory();
    } catch (...) {
      self.stream_fault = pm_failure_of("PNG: unexpected fault while reading the input");
    }
    return SPNG_IO_ERROR;
  }

  int read_into(unsigned char* out, std::size_t length) {
    if (recording && head.size() + length > most_head_bytes) {
      recording = false;  // too much to keep: libspng decodes the rows
      head = {};
    }
    unsigned char* const start = out;
    const std::size_t asked = length;
    // The stand-in head, for the trailer's check.
    if (stand_in_at < stand_in.size()) {
      const std::size_t standing = std::min(length, stand_in.size() - stand_in_at);
      std::memcpy(out, stand_in.data() + stand_in_at, standing);
      stand_in_at += standing;
      out += standing;
      length -= standing;
    }
    while (length > 0) {
      const auto bytes = in.available(std::min(length, memory_policy::input_largest_bytes));
      if (bytes.empty()) {
        hit_end = true;
        return SPNG_IO_EOF;
      }
      const std::size_t count = std::min(bytes.size(), length);
      std::memcpy(out, bytes.data(), count);
      in.consume(count);
      out += count;
      length -= count;
    }
    if (recording) head.insert(head.end(), start, start + asked);
    return 0;
  }

  // The program's report of memory that cannot be had, once the image's
  // size is known.
  pm_failure out_of_memory() const {
    if (rows == 0) return pm_failure_of("PNG: out of memory");
    return pm_failure_of("out of memory for an image of %u by %u pixels", cols, rows);
  }

  // The chunks before the image data that libspng keeps are at most its
  // cache; others, which it skips, may pass that.
  static constexpr std::size_t most_head_bytes =
      memory_policy::png_chunk_cache_bytes + memory_policy::png_largest_chunk;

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

  // Rows decoded here, not by libspng.
  std::optional<png_image_data> data;
  std::size_t samples = 0;  // a pixel's samples in the file: 1 to 4
  const unsigned char* line = nullptr;
  // The bytes libspng read up to the image data, kept to check the rest
  // of the file with a second libspng context.
  bool recording = true;
  std::vector<unsigned char> head;
  std::vector<unsigned char> stand_in;
  std::size_t stand_in_at = 0;
  spng_ctx* trailer = nullptr;

  bool take_rows(const spng_ihdr& ihdr, bool has_trns);
  void decode_interlaced();
  void check_to_end();
  void check_trailer();
};

namespace {

void put_u32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void put_chunk(std::vector<unsigned char>& out, const char* type, std::span<const unsigned char> data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32(out, png_crc(0, {out.data() + start, out.size() - start}));
}

// The chunks before the image data whose content libspng keeps: those that
// bear on how it checks the chunks after it.
bool kept_chunk(const unsigned char* type) {
  static const char* const kept[] = {"PLTE", "cHRM", "gAMA", "iCCP", "sBIT", "sRGB", "tEXt", "zTXt", "iTXt",
                                     "bKGD", "hIST", "tRNS", "pHYs", "sPLT", "tIME", "oFFs", "eXIf"};
  for (const char* k : kept) {
    if (std::memcmp(type, k, 4) == 0) return true;
  }
  return false;
}

// A stand-in for the file up to the end of its image data, from the bytes
// libspng read up to its first image data chunk's header (`head`): the same
// kept chunks, for an image of one pixel, and that pixel's image data.
// Empty when `head` does not end so.
std::vector<unsigned char> stand_in_head(const std::vector<unsigned char>& head, std::size_t pixel_bytes,
                                         std::uint32_t& first_length) {
  if (head.size() < 8) return {};
  std::vector<unsigned char> out(head.begin(), head.begin() + 8);
  std::size_t at = 8;
  while (at + 8 <= head.size()) {
    const std::uint32_t length = png_read_u32(head.data() + at);
    const unsigned char* type = head.data() + at + 4;
    if (at + 8 == head.size()) {
      if (std::memcmp(type, "IDAT", 4) != 0) return {};
      first_length = length;
      // One row of one pixel, unfiltered.
      const std::vector<unsigned char> raw(1 + pixel_bytes, 0);
      std::vector<unsigned char> packed(compressBound(static_cast<uLong>(raw.size())));
      uLongf packed_size = static_cast<uLongf>(packed.size());
      if (compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return {};
      packed.resize(packed_size);
      put_chunk(out, "IDAT", packed);
      return out;
    }
    if (at + 12 + std::size_t{length} > head.size()) return {};
    const std::span<const unsigned char> data(head.data() + at + 8, length);
    if (std::memcmp(type, "IHDR", 4) == 0) {
      std::vector<unsigned char> one(data.begin(), data.end());
      if (one.size() != 13) return {};
      std::fill(one.begin(), one.begin() + 8, 0);
      one[3] = one[7] = 1;
      put_chunk(out, "IHDR", one);
    } else if (kept_chunk(type)) {
      out.insert(out.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                 head.begin() + static_cast<std::ptrdiff_t>(at + 12 + length));
    }
    at += 12 + std::size_t{length};
  }
  return {};
}

}  // namespace

// Whether the rows are decoded here: the image data is then read from
// here on, and libspng's first context is done.
bool png_decoder::take_rows(const spng_ihdr& ihdr, bool has_trns) {
  const bool eight_or_sixteen = ihdr.bit_depth == 8 || ihdr.bit_depth == 16;
  const bool direct = ihdr.color_type != SPNG_COLOR_TYPE_INDEXED;
  const bool keyed = has_trns && (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE ||
                                  ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR);
  const bool take = recording && !interlaced && eight_or_sixteen && direct && !keyed;
  recording = false;
  if (!take) {
    head = {};
    return false;
  }
  switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE: samples = 1; break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: samples = 2; break;
    case SPNG_COLOR_TYPE_TRUECOLOR: samples = 3; break;
    default: samples = 4; break;
  }
  const std::size_t pixel_bytes = samples * (sixteen ? 2 : 1);
  std::uint32_t first_length = 0;
  stand_in = stand_in_head(head, pixel_bytes, first_length);
  head = {};
  if (stand_in.empty()) return false;
  data.emplace(in, first_length, std::size_t{cols} * pixel_bytes, pixel_bytes, rows);
  return true;
}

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

// The chunks after the image data, checked by a second libspng context
// that reads the stand-in head, decodes its one pixel, then goes on into
// the file where the image data ended.
void png_decoder::check_trailer() {
  trailer = spng_ctx_new(0);
  if (trailer == nullptr) pm_error("PNG: out of memory");
  const std::uint32_t last = rows - 1;
  check(spng_set_png_stream(trailer, read_stream, this), last);
  check(spng_set_image_limits(trailer, memory_policy::png_largest_side, memory_policy::png_largest_side), last);
  check(spng_set_chunk_limits(trailer, memory_policy::png_largest_chunk, memory_policy::png_chunk_cache_bytes),
        last);
  check(spng_set_crc_action(trailer, SPNG_CRC_ERROR, SPNG_CRC_ERROR), last);
  check(spng_decode_image(trailer, nullptr, 0, SPNG_FMT_RGBA16, SPNG_DECODE_PROGRESSIVE), last);
  unsigned char pixel[8];
  const int result = spng_decode_row(trailer, pixel, sizeof pixel);
  if (result != SPNG_EOI) check(result, last);
  check(spng_decode_chunks(trailer), last);
}

void png_decoder::check_to_end() {
  if (data) {
    check(data->finish(), rows - 1);
    check_trailer();
  } else {
    check(spng_decode_chunks(ctx), rows - 1);
  }
  // libspng takes an end chunk whose checksum is cut short as whole.
  if (hit_end) check(SPNG_IO_EOF, rows - 1);
  // A stream damaged or unended after the rows, once the file is
  // otherwise sound.
  if (data) check(data->stream_fault(), rows - 1);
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
  if (!png->take_rows(ihdr, has_trns)) {
    // Opaque 8-bit images as RGB: a quarter fewer bytes to convert and copy.
    const bool rgb = !png->sixteen && !png->alpha;
    png->channels = rgb ? 3 : 4;
    png->row_bytes = std::size_t{png->cols} * png->channels * (png->sixteen ? 2 : 1);
    const int format = png->sixteen ? SPNG_FMT_RGBA16 : (rgb ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8);
    // Interlaced images are decoded on the first read, after the caller has
    // had the header.
    png->row.resize(png->interlaced ? 0 : png->row_bytes);
    png->check(spng_decode_image(ctx, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
  }
  head.cols = png->cols;
  head.rows = png->rows;
  head.maxval = png->sixteen ? 65535 : 255;
  head.alpha = png->alpha;
}

namespace {

// Pixels of `Samples` samples from a row as the file holds it: grey or
// RGB, then alpha; 16-bit samples most significant byte first.
template <std::size_t Samples, bool Sixteen>
void convert(const unsigned char* from, std::span<rgb_pixel> out, std::span<std::uint32_t> alpha) {
  constexpr std::size_t step = Samples * (Sixteen ? 2 : 1);
  const auto sample = [](const unsigned char* p, std::size_t k) -> std::uint32_t {
    if constexpr (Sixteen) {
      return std::uint32_t{p[2 * k]} << 8 | p[2 * k + 1];
    } else {
      return p[k];
    }
  };
  for (std::size_t i = 0; i < out.size(); ++i, from += step) {
    if constexpr (Samples >= 3) {
      out[i] = {sample(from, 0), sample(from, 1), sample(from, 2)};
    } else {
      const std::uint32_t grey = sample(from, 0);
      out[i] = {grey, grey, grey};
    }
    if constexpr (Samples == 2 || Samples == 4) alpha[i] = sample(from, Samples - 1);
  }
}

}  // namespace

void png_reader::read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
                      std::span<std::uint32_t> alpha) {
  png_decoder& png = *this->png;
  if (png.data) {
    if (col == 0) {
      int result = 0;
      try {
        result = png.data->next_row(png.line);
      } catch (const std::bad_alloc&) {
        throw png.out_of_memory();
      }
      png.check(result, row);
    }
    const std::size_t pixel_bytes = png.samples * (png.sixteen ? 2 : 1);
    const unsigned char* from = png.line + std::size_t{col} * pixel_bytes;
    switch (png.samples * (png.sixteen ? 10 : 1)) {
      case 1: convert<1, false>(from, out, alpha); break;
      case 2: convert<2, false>(from, out, alpha); break;
      case 3: convert<3, false>(from, out, alpha); break;
      case 4: convert<4, false>(from, out, alpha); break;
      case 10: convert<1, true>(from, out, alpha); break;
      case 20: convert<2, true>(from, out, alpha); break;
      case 30: convert<3, true>(from, out, alpha); break;
      default: convert<4, true>(from, out, alpha); break;
    }
    return;
  }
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
