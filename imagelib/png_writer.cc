// PNG output through libspng: rows are staged in PNG's own sample order
// (big-endian 16-bit samples, indexes packed below 8 bits) and encoded one
// at a time.
#include "imagelib/png_writer.h"

#include <spng.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "imagelib/memory_policy.h"

// Owns a libspng encoder context bound to one output stream; start makes it and finish frees it.
class png_encoder {
 public:
  explicit png_encoder(std::FILE* stream) : stream(stream), ctx(spng_ctx_new(SPNG_CTX_ENCODER)) {
    if (ctx == nullptr) pm_error("PNG: out of memory");
    check(spng_set_png_stream(ctx, write_stream, this));
  }
  ~png_encoder() { spng_ctx_free(ctx); }
  png_encoder(const png_encoder&) = delete;
  png_encoder& operator=(const png_encoder&) = delete;

  // Raises a fault of libspng, or of the stream beneath it, as a report.
  void check(int result) {
    if (result == SPNG_OK) return;
    // A failed fwrite is reported by the errno that write_stream saved, rather than by libspng's
    // message for the I/O error.
    if (write_error != 0) pm_error("error writing the output: %s", std::strerror(write_error));
    pm_error("PNG: %s", spng_strerror(result));
  }

  static int write_stream(spng_ctx*, void* user, void* source, std::size_t length) {
    auto& self = *static_cast<png_encoder*>(user);
    if (std::fwrite(source, 1, length, self.stream) != length) {
      self.write_error = errno != 0 ? errno : EIO;
      return SPNG_IO_ERROR;
    }
    return 0;
  }

  std::FILE* stream;
  spng_ctx* ctx;
  int write_error = 0;
  std::uint32_t rows_encoded = 0;
};

void png_encoder_free::operator()(png_encoder* png) const { delete png; }

void require_png_output() {}

namespace {

// Pixels converted to staged bytes at a time.
constexpr std::size_t piece_pixels = std::size_t{1} << 14;

// The fewest bits a PNG index depth allows for `entries` palette entries, from 1, 2, 4 or 8: 3
// entries give 2 bits, 5 give 4, 17 give 8.
unsigned index_depth(std::size_t entries) {
  if (entries <= 2) return 1;
  if (entries <= 4) return 2;
  if (entries <= 16) return 4;
  return 8;
}

}  // namespace

// An indexed image whose clear entry, when asked for, is the index just past the palette: 15
// colours plus clear are 16 entries at depth 4, with clear_index 15. Rows are staged one byte a
// pixel and packed later.
png_writer::png_writer(std::FILE* stream, std::uint32_t cols, std::uint32_t rows,
                       std::uint32_t maxval, std::span<const rgb_pixel> palette, bool clear)
    : stream(stream),
      cols(cols),
      rows(rows),
      maxval(maxval),
      indexed(true),
      alpha(clear),
      hold(false),
      depth(index_depth(palette.size() + (clear ? 1 : 0))),
      pixel_bytes(1),
      palette(palette.begin(), palette.end()),
      clear_index(static_cast<std::uint8_t>(palette.size())),
      row(cols),
      piece(piece_pixels) {
  // One packed row: 10 columns at depth 2 are (20 + 7) / 8 = 3 bytes, with the last 4 bits left
  // zero.
  if (depth < 8) packed.resize((std::size_t{cols} * depth + 7) / 8);
  start();
}

// A truecolor image whose samples have 8 or 16 bits, set by the maxval: maxval 1023 with alpha is
// 16-bit RGBA at 8 bytes a pixel. With hold, no encoder is made here and staged bytes are kept
// until finish.
png_writer::png_writer(std::FILE* stream, std::uint32_t cols, std::uint32_t rows,
                       std::uint32_t maxval, truecolor, bool alpha, bool hold)
    : stream(stream),
      cols(cols),
      rows(rows),
      maxval(maxval),
      indexed(false),
      alpha(alpha),
      hold(hold),
      depth(maxval > 255 ? 16 : 8),
      pixel_bytes((alpha ? 4 : 3) * (depth / 8)),
      scale(png_sample_scale(maxval)),
      row(std::size_t{cols} * pixel_bytes),
      piece(piece_pixels * pixel_bytes) {
  if (!hold) start();
}

png_writer::~png_writer() = default;

// The signature and the chunks before the image data.
void png_writer::start() {
  // The encoder is made here rather than in the constructor, so a held writer writes nothing to
  // the stream until finish.
  png.reset(new png_encoder(stream));
  spng_ctx* ctx = png->ctx;
  spng_ihdr ihdr = {};
  ihdr.width = cols;
  ihdr.height = rows;
  ihdr.bit_depth = static_cast<std::uint8_t>(depth);
  ihdr.color_type = indexed ? SPNG_COLOR_TYPE_INDEXED
                            : (alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR);
  png->check(spng_set_ihdr(ctx, &ihdr));

  // The indexed image's samples are 8-bit whatever the maxval.
  const unsigned sample_depth = indexed ? 8 : depth;
  if (indexed) {
    // Palette colours are scaled from the maxval into the 8-bit entries that PLTE holds.
    const std::vector<std::uint16_t> entry_scale = png_sample_scale(maxval, 255);
    spng_plte plte = {};
    for (const rgb_pixel& color : palette) {
      spng_plte_entry& entry = plte.entries[plte.n_entries++];
      entry.red = static_cast<std::uint8_t>(entry_scale[color.red]);
      entry.green = static_cast<std::uint8_t>(entry_scale[color.green]);
      entry.blue = static_cast<std::uint8_t>(entry_scale[color.blue]);
    }
    if (alpha) ++plte.n_entries;  // the clear entry, black
    png->check(spng_set_plte(ctx, &plte));
    if (alpha) {
      spng_trns trns = {};
      // Every entry is opaque but the clear one: with 3 colours and clear, the alphas are 255,
      // 255, 255 and 0.
      trns.n_type3_entries = plte.n_entries;
      std::fill_n(trns.type3_alpha, plte.n_entries, std::uint8_t{255});
      trns.type3_alpha[clear_index] = 0;
      png->check(spng_set_trns(ctx, &trns));
    }
  }
  // An sBIT chunk is written only when png_significant_bits gives a nonzero count for this maxval
  // and sample depth.
  if (const unsigned bits = png_significant_bits(maxval, sample_depth); bits != 0) {
    spng_sbit sbit = {};
    sbit.red_bits = sbit.green_bits = sbit.blue_bits = static_cast<std::uint8_t>(bits);
    // Alpha is only ever 0 or full, so one bit carries it.
    if (alpha && !indexed) sbit.alpha_bits = 1;
    png->check(spng_set_sbit(ctx, &sbit));
  }
  // Dithered pixels are noise to PNG's filters: unfiltered rows come out
  // smaller as well as faster, indexed or not (24 MP RGB: 11.2 against
  // 12.8 MB adaptive). zlib's level 4 rather than its default 6 costs 3%
  // more bytes for 24 MP of 225 colours, and far less time.
  png->check(spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE));
  png->check(spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 4));
  // No image buffer is given: with the progressive flag the rows come later through
  // spng_encode_row, and raw means PNG's own byte layout, which stage_pixels and encode_row build
  // themselves.
  png->check(spng_encode_image(ctx, nullptr, 0, SPNG_FMT_RAW,
                               SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
}

// Hands one complete staged row to libspng; indexes below 8 bits are first packed into whole
// bytes, with the leftmost pixel in the highest bits.
void png_writer::encode_row() {
  const unsigned char* bytes = row.data();
  std::size_t length = row.size();
  if (indexed && depth < 8) {
    std::fill(packed.begin(), packed.end(), 0);
    const unsigned per_byte = 8 / depth;
    for (std::size_t i = 0; i < cols; ++i) {
      // At depth 2 a byte holds 4 pixels, so pixel 5 lands in byte 1 with shift 8 - 2 × 2 = 4,
      // just below pixel 4's two bits.
      const unsigned shift = 8 - depth * (1 + i % per_byte);
      packed[i / per_byte] |= static_cast<unsigned char>(row[i] << shift);
    }
    bytes = packed.data();
    length = packed.size();
  }
  const int result = spng_encode_row(png->ctx, bytes, length);
  // The last row ends the image.
  if (++png->rows_encoded == rows && result == SPNG_EOI) return;
  png->check(result);
}

// Bytes arrive in any lengths and fill the row buffer across calls; each time it is full the row
// is encoded, so one call may encode several rows or none.
void png_writer::stage(std::span<const unsigned char> bytes) {
  if (hold) {
    // Once memory for held bytes has run out, later bytes are dropped.
    if (hold_failed) return;
    unsigned char* target = held.room(bytes.size());
    if (target == nullptr) {
      hold_failed = true;
      return;
    }
    std::memcpy(target, bytes.data(), bytes.size());
    held.keep(bytes.size());
    return;
  }
  while (!bytes.empty()) {
    const std::size_t count = std::min(bytes.size(), row.size() - staged);
    std::memcpy(row.data() + staged, bytes.data(), count);
    staged += count;
    bytes = bytes.subspan(count);
    if (staged == row.size()) {
      encode_row();
      staged = 0;
    }
  }
}

// Stages `count` pixels: index(i) gives the palette entry of pixel i of an
// indexed image, color(i) the colour of pixel i of an RGB one.
template <class Index, class Color>
void png_writer::stage_pixels(std::size_t count, Index index, Color color,
                              std::span<const std::uint8_t> opaque) {
  // The pixels go out in pieces of at most piece_pixels, which piece is sized for: 40000 pixels
  // make pieces of 16384, 16384 and 7232.
  for (std::size_t done = 0; done < count; done += piece_pixels) {
    const std::size_t end = std::min(count, done + piece_pixels);
    unsigned char* p = piece.data();
    for (std::size_t i = done; i < end; ++i) {
      if (indexed) {
        *p++ = alpha && !opaque[i] ? clear_index : static_cast<unsigned char>(index(i));
        continue;
      }
      const rgb_pixel& c = color(i);
      const std::uint32_t samples[3] = {c.red, c.green, c.blue};
      for (const std::uint32_t sample : samples) {
        // scale maps the sample to the output depth, and 16-bit values go high byte first, as PNG
        // stores them.
        const std::uint16_t value = scale[sample];
        if (depth == 16) *p++ = static_cast<unsigned char>(value >> 8);
        *p++ = static_cast<unsigned char>(value);
      }
      if (alpha) {
        const unsigned char a = opaque[i] ? 255 : 0;
        if (depth == 16) *p++ = a;
        *p++ = a;
      }
    }
    stage({piece.data(), static_cast<std::size_t>(p - piece.data())});
  }
}

// Indexed input of either width; a pixel's colour is its index looked up in colors, which is used
// only when the writer is truecolor.
template <class Index>
void png_writer::write_any(std::span<const Index> indexes, std::span<const rgb_pixel> colors,
                           std::span<const std::uint8_t> opaque) {
  stage_pixels(
      indexes.size(), [&](std::size_t i) { return indexes[i]; },
      [&](std::size_t i) -> const rgb_pixel& { return colors[indexes[i]]; }, opaque);
}

void png_writer::write_pixels(std::span<const rgb_pixel> pixels,
                              std::span<const std::uint8_t> opaque) {
  stage_pixels(
      pixels.size(), [](std::size_t) { return 0; },
      [&](std::size_t i) -> const rgb_pixel& { return pixels[i]; }, opaque);
}

void png_writer::write_indexes(std::span<const std::uint8_t> indexes,
                               std::span<const rgb_pixel> colors,
                               std::span<const std::uint8_t> opaque) {
  write_any(indexes, colors, opaque);
}

void png_writer::write_indexes(std::span<const std::uint16_t> indexes,
                               std::span<const rgb_pixel> colors,
                               std::span<const std::uint8_t> opaque) {
  write_any(indexes, colors, opaque);
}

// For a held image the header is written only now, and then the held bytes are staged in order,
// which encodes the rows.
void png_writer::finish() {
  if (hold) {
    hold = false;
    start();
    held.for_each([this](std::span<const unsigned char> bytes) { stage(bytes); });
  }
  // If fewer rows were encoded than the header declared, the file is left unfinished and reported
  // as such.
  if (png->rows_encoded != rows) pm_error("PNG: the image ended before its last row");
  png.reset();
}
