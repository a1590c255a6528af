// PNG output: rows are staged in PNG's own sample order (big-endian 16-bit
// samples, indexes packed below 8 bits), each unfiltered, and compressed
// by libdeflate in chunks that join into one stream (chunked_deflate.h).
#include "imagelib/write/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "imagelib/write/chunked_deflate.h"
#include "imagelib/write/sample_scale.h"

class png_encoder {
 public:
  png_encoder(bool indexed, bool hold, worker_pool* pool, chunked_deflate::emitter emit)
      : deflate(indexed ? indexed_tuning : truecolor_tuning, pool, hold, std::move(emit)) {}

  // Dithered pixels are noise to PNG's filters: unfiltered rows come out
  // smaller as well as faster, indexed or not (24 MP RGB: 11.2 against
  // 12.8 MB adaptive). Indexes and greys: libdeflate's level 2 on chunks
  // of 256 KiB without a dictionary gives 0.96 to 1.012 of the bytes of
  // zlib's level 4 (chains of 8) for the generator's 24 MP photo and ramp,
  // cube, palette and grey, in 0.72 of the time for the photo's cube (level
  // 1: 1.13 of the bytes for the ramp's cube). RGB keeps zlib's level 4,
  // lazy matches up to 8 bytes: libdeflate's level 3 gives the ramp at 40
  // levels a channel 1.09 of its bytes, level 4 1.08, and level 5, within
  // 1.03, takes 1.14 of its time for the photo.
  static constexpr chunked_deflate::tuning indexed_tuning = {false, 2};
  static constexpr chunked_deflate::tuning truecolor_tuning = {true, 4, 4, 8, 16, 8};
  chunked_deflate deflate;
};

void png_encoder_free::operator()(png_encoder* png) const { delete png; }

void require_png_output() {}

namespace {

// Pixels converted to staged bytes at a time.
constexpr std::size_t piece_pixels = std::size_t{1} << 14;

unsigned index_depth(std::size_t entries) {
  if (entries <= 2) return 1;
  if (entries <= 4) return 2;
  if (entries <= 16) return 4;
  return 8;
}

// Whether the palette's colours, scaled to 8 bits, are the 2^depth evenly
// spaced greys of `depth` bits in order, so that each index is its level.
bool evenly_spaced_grays(std::span<const rgb_pixel> palette, std::uint32_t maxval, unsigned depth) {
  if (palette.size() != std::size_t{1} << depth) return false;
  const std::vector<std::uint16_t> entry_scale = sample_scale(maxval, 255);
  const unsigned step = 255 / ((1u << depth) - 1);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const rgb_pixel& c = palette[i];
    if (c.red != c.green || c.red != c.blue || entry_scale[c.red] != i * step) return false;
  }
  return true;
}

}  // namespace

png_writer::png_writer(byte_sink& sink, std::uint32_t cols, std::uint32_t rows,
                       std::uint32_t maxval, std::span<const rgb_pixel> palette, bool clear,
                       worker_pool* pool)
    : sink(sink),
      cols(cols),
      rows(rows),
      maxval(maxval),
      indexed(true),
      alpha(clear),
      depth(index_depth(palette.size() + (clear ? 1 : 0))),
      pixel_bytes(1),
      palette(palette.begin(), palette.end()),
      clear_index(static_cast<std::uint8_t>(palette.size())),
      row_bytes(cols),
      piece(piece_pixels) {
  gray = !clear && evenly_spaced_grays(palette, maxval, depth);
  if (depth < 8) packed.resize(piece_pixels / 8);
  png.reset(new png_encoder(indexed, sink.holds(), pool,
                            [this](std::span<const unsigned char> b) { emit(b); }));
  start();
}

png_writer::png_writer(byte_sink& sink, std::uint32_t cols, std::uint32_t rows,
                       std::uint32_t maxval, truecolor, bool alpha,
                       std::span<const rgb_pixel> palette, worker_pool* pool)
    : sink(sink),
      cols(cols),
      rows(rows),
      maxval(maxval),
      indexed(false),
      alpha(alpha),
      depth(maxval > 255 ? 16 : 8),
      pixel_bytes((alpha ? 4 : 3) * (depth / 8)),
      scale(sample_scale(maxval)),
      palette(palette.begin(), palette.end()),
      row_bytes(std::uint64_t{cols} * pixel_bytes),
      piece(piece_pixels * pixel_bytes) {
  png.reset(new png_encoder(indexed, sink.holds(), pool,
                            [this](std::span<const unsigned char> b) { emit(b); }));
  start();
}

png_writer::~png_writer() = default;

void png_writer::write_chunk(const char* type, std::span<const unsigned char> data) {
  const auto length = static_cast<std::uint32_t>(data.size());
  const unsigned char size[4] = {static_cast<unsigned char>(length >> 24),
                                 static_cast<unsigned char>(length >> 16),
                                 static_cast<unsigned char>(length >> 8),
                                 static_cast<unsigned char>(length)};
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  const unsigned char check[4] = {static_cast<unsigned char>(crc >> 24),
                                  static_cast<unsigned char>(crc >> 16),
                                  static_cast<unsigned char>(crc >> 8),
                                  static_cast<unsigned char>(crc)};
  sink.put(size);
  sink.put({reinterpret_cast<const unsigned char*>(type), 4});
  sink.put(data);
  sink.put(check);
}

// Image data as one IDAT chunk a piece; the few bytes of the stream's
// header and checksum join a neighbour.
void png_writer::emit(std::span<const unsigned char> bytes) {
  constexpr std::size_t short_piece = 16;
  small.insert(small.end(), bytes.begin(), bytes.end());
  if (bytes.size() < short_piece) return;
  write_chunk("IDAT", small);
  small.clear();
}

// The signature and the chunks before the image data.
void png_writer::start() {
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  sink.put(signature);
  const auto be32 = [](unsigned char* at, std::uint32_t v) {
    at[0] = static_cast<unsigned char>(v >> 24);
    at[1] = static_cast<unsigned char>(v >> 16);
    at[2] = static_cast<unsigned char>(v >> 8);
    at[3] = static_cast<unsigned char>(v);
  };
  unsigned char header[13] = {};
  be32(header, cols);
  be32(header + 4, rows);
  header[8] = static_cast<unsigned char>(depth);
  header[9] = gray ? 0 : indexed ? 3 : (alpha ? 6 : 2);  // colour type; compression, filter, interlace 0
  write_chunk("IHDR", header);
  // A grey image's levels fill its depth: no fewer bits are significant.
  if (gray) return;

  // The indexed image's samples are 8-bit whatever the maxval.
  const unsigned sample_depth = indexed ? 8 : depth;
  if (const unsigned bits = significant_bits(maxval, sample_depth); bits != 0) {
    std::vector<unsigned char> sbit(indexed || !alpha ? 3 : 4, static_cast<unsigned char>(bits));
    if (alpha && !indexed) sbit[3] = 1;
    write_chunk("sBIT", sbit);
  }
  if (indexed) {
    const std::vector<std::uint16_t> entry_scale = sample_scale(maxval, 255);
    std::vector<unsigned char> plte;
    for (const rgb_pixel& color : palette) {
      plte.push_back(static_cast<unsigned char>(entry_scale[color.red]));
      plte.push_back(static_cast<unsigned char>(entry_scale[color.green]));
      plte.push_back(static_cast<unsigned char>(entry_scale[color.blue]));
    }
    if (alpha) plte.insert(plte.end(), 3, 0);  // the clear entry, black
    write_chunk("PLTE", plte);
    if (alpha) {
      std::vector<unsigned char> trns(palette.size() + 1, 255);
      trns[clear_index] = 0;
      write_chunk("tRNS", trns);
    }
  }
}

// Bytes go to the compressor as they come, a row's filter byte first, so
// that memory follows the data that has arrived, not the header's width.
// Indexes below 8 bits are packed on the way; a row ends on a whole byte.
void png_writer::stage(std::span<const unsigned char> bytes) {
  if (lost) return;
  try {
    while (!bytes.empty()) {
      if (staged == 0) {
        static const unsigned char unfiltered = 0;
        png->deflate.add({&unfiltered, 1});
      }
      const auto count =
          static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), row_bytes - staged));
      if (indexed && depth < 8) {
        pack(bytes.first(count));
      } else {
        png->deflate.add(bytes.first(count));
      }
      staged += count;
      bytes = bytes.subspan(count);
      if (staged == row_bytes) {
        if (pack_bits != 0) {
          png->deflate.add({&pack_byte, 1});
          pack_byte = 0;
          pack_bits = 0;
        }
        png->deflate.boundary();
        ++rows_encoded;
        staged = 0;
      }
    }
  } catch (const std::bad_alloc&) {
    // Held rows are reported once the input is checked (held_all).
    sink.lose_memory();
    lost = true;
  }
}

void png_writer::pack(std::span<const unsigned char> indexes) {
  unsigned char* out = packed.data();
  for (const unsigned char index : indexes) {
    pack_bits += depth;
    pack_byte = static_cast<unsigned char>(pack_byte | index << (8 - pack_bits));
    if (pack_bits == 8) {
      *out++ = pack_byte;
      pack_byte = 0;
      pack_bits = 0;
      if (out == packed.data() + packed.size()) {
        png->deflate.add(packed);
        out = packed.data();
      }
    }
  }
  png->deflate.add({packed.data(), static_cast<std::size_t>(out - packed.data())});
}

// Stages `count` pixels: index(i) gives the palette entry of pixel i of an
// indexed image, color(i) the colour of pixel i of an RGB one.
template <class Index, class Color>
void png_writer::stage_pixels(std::size_t count, Index index, Color color,
                              std::span<const std::uint8_t> opaque) {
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

template <class Index>
void png_writer::write_any(std::span<const Index> indexes, std::span<const std::uint8_t> opaque) {
  // Opaque one-byte indexes are staged as they are.
  if constexpr (sizeof(Index) == 1) {
    if (indexed && !alpha) {
      stage({reinterpret_cast<const unsigned char*>(indexes.data()), indexes.size()});
      return;
    }
  }
  stage_pixels(
      indexes.size(), [&](std::size_t i) { return indexes[i]; },
      [&](std::size_t i) -> const rgb_pixel& { return palette[indexes[i]]; }, opaque);
}

void png_writer::write_pixels(std::span<const rgb_pixel> pixels,
                              std::span<const std::uint8_t> opaque) {
  stage_pixels(
      pixels.size(), [](std::size_t) { return 0; },
      [&](std::size_t i) -> const rgb_pixel& { return pixels[i]; }, opaque);
}

void png_writer::write_indexes(std::span<const std::uint8_t> indexes,
                               std::span<const std::uint8_t> opaque) {
  write_any(indexes, opaque);
}

void png_writer::write_indexes(std::span<const std::uint16_t> indexes,
                               std::span<const std::uint8_t> opaque) {
  write_any(indexes, opaque);
}

bool png_writer::held_all() { return png->deflate.settle() && !lost && sink.kept_all(); }

void png_writer::finish() {
  if (rows_encoded != rows) pm_error("PNG: the image ended before its last row");
  // The held header first; the held rows then follow it straight out.
  sink.commit();
  png->deflate.finish();
  if (!small.empty()) write_chunk("IDAT", small);
  write_chunk("IEND", {});
  png.reset();
}
