// BMP output: each row packed as it completes into held memory, whole rows
// a block, so that finish() can walk the blocks backwards and write the
// last row first without a second copy.
#include "imagelib/write/bmp_writer.h"

#include <algorithm>
#include <cstring>

#include "imagelib/checked.h"
#include "imagelib/write/sample_scale.h"

namespace {

constexpr std::uint64_t file_header_bytes = 14;
constexpr std::uint64_t info_header_bytes = 40;

std::uint64_t padded_row_bytes(std::uint32_t cols, unsigned bits) {
  return (std::uint64_t{cols} * bits + 31) / 32 * 4;
}

void put_le16(std::vector<unsigned char>& out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

void put_le32(std::vector<unsigned char>& out, std::uint32_t v) {
  put_le16(out, v & 0xFFFF);
  put_le16(out, v >> 16);
}

}  // namespace

unsigned bmp_bits(std::size_t colors) {
  if (colors == 0 || colors > 256) return 24;
  if (colors <= 2) return 1;
  if (colors <= 16) return 4;
  return 8;
}

std::optional<std::uint32_t> bmp_file_size(std::uint32_t cols, std::uint32_t rows, std::size_t colors) {
  constexpr std::uint32_t largest_side = 0x7FFFFFFF;
  if (cols > largest_side || rows > largest_side) return std::nullopt;
  const unsigned bits = bmp_bits(colors);
  const std::uint64_t table = bits == 24 ? 0 : 4 * std::uint64_t{colors};
  const std::optional<std::uint64_t> pixels = checked_mul(padded_row_bytes(cols, bits), std::uint64_t{rows});
  if (!pixels) return std::nullopt;
  const std::uint64_t total = file_header_bytes + info_header_bytes + table + *pixels;
  if (total > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(total);
}

bmp_writer::bmp_writer(byte_sink& sink, std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
                       std::span<const rgb_pixel> palette)
    : sink(sink),
      cols(cols),
      rows(rows),
      bits(bmp_bits(palette.size())),
      scale(sample_scale(maxval, 255)),
      row_bytes(0),
      fits(bmp_file_size(cols, rows, palette.size()).has_value()) {
  if (fits) row_bytes = static_cast<std::size_t>(padded_row_bytes(cols, bits));
  for (const rgb_pixel& c : palette) {
    entries.push_back({static_cast<unsigned char>(scale[c.blue]), static_cast<unsigned char>(scale[c.green]),
                       static_cast<unsigned char>(scale[c.red]), 0});
  }
}

bool bmp_writer::start_row() {
  if (rows_done == rows) pm_error("BMP: the image has more rows than its header");
  row = held.room(row_bytes);
  if (row == nullptr) {
    // Reported once the input is checked (held_all), or at once when the
    // output is not held.
    lost = true;
    sink.lose_memory();
    return false;
  }
  held.keep(row_bytes);
  at = 0;
  return true;
}

void bmp_writer::end_row() {
  if (pending != 0) {
    row[at++] = byte;
    byte = 0;
    pending = 0;
  }
  std::memset(row + at, 0, row_bytes - at);
  row = nullptr;
  col = 0;
  ++rows_done;
}

// Packs `count` pixels: sample(i, out) writes pixel i's bytes (24-bit) or
// returns its index.
template <class Sample>
void bmp_writer::put_samples(std::size_t count, Sample sample) {
  std::size_t i = 0;
  while (i < count && !lost && fits) {
    if (row == nullptr && !start_row()) return;
    const std::size_t n = std::min<std::size_t>(count - i, cols - col);
    unsigned char* out = row + at;
    if (bits == 24 || bits == 8) {
      for (std::size_t k = i; k < i + n; ++k) out = sample(k, out);
    } else {
      unsigned char scratch[3];
      for (std::size_t k = i; k < i + n; ++k) {
        sample(k, scratch);
        pending += bits;
        byte = static_cast<unsigned char>(byte | scratch[0] << (8 - pending));
        if (pending == 8) {
          *out++ = byte;
          byte = 0;
          pending = 0;
        }
      }
    }
    at = static_cast<std::size_t>(out - row);
    col += static_cast<std::uint32_t>(n);
    i += n;
    if (col == cols) end_row();
  }
}

template <class Index>
void bmp_writer::write_any(std::span<const Index> indexes) {
  if (bits == 24) {
    put_samples(indexes.size(), [&](std::size_t k, unsigned char* out) {
      const auto& e = entries[indexes[k]];
      out[0] = e[0];
      out[1] = e[1];
      out[2] = e[2];
      return out + 3;
    });
    return;
  }
  put_samples(indexes.size(), [&](std::size_t k, unsigned char* out) {
    *out = static_cast<unsigned char>(indexes[k]);
    return out + 1;
  });
}

void bmp_writer::write_pixels(std::span<const rgb_pixel> pixels, std::span<const std::uint8_t>) {
  put_samples(pixels.size(), [&](std::size_t k, unsigned char* out) {
    const rgb_pixel& p = pixels[k];
    out[0] = static_cast<unsigned char>(scale[p.blue]);
    out[1] = static_cast<unsigned char>(scale[p.green]);
    out[2] = static_cast<unsigned char>(scale[p.red]);
    return out + 3;
  });
}

void bmp_writer::write_indexes(std::span<const std::uint8_t> indexes, std::span<const std::uint8_t>) {
  write_any(indexes);
}

void bmp_writer::write_indexes(std::span<const std::uint16_t> indexes, std::span<const std::uint8_t>) {
  write_any(indexes);
}

void bmp_writer::finish() {
  if (!fits) pm_error("BMP: a %u by %u image is too large for a BMP file", cols, rows);
  if (rows_done != rows) pm_error("BMP: the image ended before its last row");
  const bool indexed = bits != 24;
  const std::uint32_t table = indexed ? static_cast<std::uint32_t>(4 * entries.size()) : 0;
  const auto offset = static_cast<std::uint32_t>(file_header_bytes + info_header_bytes + table);
  const auto image_bytes = static_cast<std::uint32_t>(std::uint64_t{row_bytes} * rows);
  std::vector<unsigned char> head;
  head.push_back('B');
  head.push_back('M');
  put_le32(head, offset + image_bytes);
  put_le32(head, 0);  // reserved
  put_le32(head, offset);
  put_le32(head, info_header_bytes);
  put_le32(head, cols);
  put_le32(head, rows);  // positive: bottom-up
  put_le16(head, 1);     // planes
  put_le16(head, bits);
  put_le32(head, 0);  // no compression
  put_le32(head, image_bytes);
  put_le32(head, 0);  // pixels a metre, unknown
  put_le32(head, 0);
  put_le32(head, indexed ? static_cast<std::uint32_t>(entries.size()) : 0);
  put_le32(head, 0);  // every colour important
  if (indexed) {
    for (const auto& e : entries) head.insert(head.end(), e.begin(), e.end());
  }
  // A held sink writes its bytes at once from here: the held rows are the
  // only copy.
  sink.commit();
  sink.put(head);
  std::vector<std::span<const unsigned char>> blocks;
  held.for_each([&](std::span<const unsigned char> b) { blocks.push_back(b); });
  for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) {
    for (std::size_t end = b->size(); end >= row_bytes && end != 0; end -= row_bytes) {
      sink.put(b->subspan(end - row_bytes, row_bytes));
    }
  }
}
