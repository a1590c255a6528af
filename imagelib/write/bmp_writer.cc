// BMP output: each row packed as it completes into held memory, whole rows
// a block, so that finish() can walk the blocks backwards and write the
// last row first without a second copy.
#include "imagelib/write/bmp_writer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "imagelib/checked.h"
#include "imagelib/memory_policy.h"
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

// Packs `count` pixels: sample(i, out) writes pixel i's bytes at `out`
// (24 or 8 bits) and returns where the next go, or returns its index (1 or
// 4 bits). The loops work on locals: a byte stored through `out` could
// otherwise alias any member and force it to be read again.
template <class Sample>
void bmp_writer::put_samples(std::size_t count, Sample sample) {
  std::size_t i = 0;
  while (i < count && !lost && fits) {
    if (row == nullptr && !start_row()) return;
    const std::size_t n = std::min<std::size_t>(count - i, cols - col);
    unsigned char* out = row + at;
    if constexpr (std::is_invocable_v<Sample, std::size_t, unsigned char*>) {
      for (std::size_t k = i; k < i + n; ++k) out = sample(k, out);
    } else {
      const unsigned step = bits;
      unsigned filled = pending;
      unsigned packed = byte;
      for (std::size_t k = i; k < i + n; ++k) {
        filled += step;
        packed |= static_cast<unsigned>(sample(k)) << (8 - filled);
        if (filled == 8) {
          *out++ = static_cast<unsigned char>(packed);
          packed = 0;
          filled = 0;
        }
      }
      pending = filled;
      byte = static_cast<unsigned char>(packed);
    }
    at = static_cast<std::size_t>(out - row);
    col += static_cast<std::uint32_t>(n);
    i += n;
    if (col == cols) end_row();
  }
}

template <class Index>
void bmp_writer::write_any(std::span<const Index> indexes) {
  const Index* given = indexes.data();
  if (bits == 24) {
    const std::array<unsigned char, 4>* bgr = entries.data();
    put_samples(indexes.size(), [given, bgr](std::size_t k, unsigned char* out) {
      std::memcpy(out, bgr[given[k]].data(), 3);
      return out + 3;
    });
  } else if (bits == 8) {
    put_samples(indexes.size(), [given](std::size_t k, unsigned char* out) {
      *out = static_cast<unsigned char>(given[k]);
      return out + 1;
    });
  } else {
    put_samples(indexes.size(), [given](std::size_t k) { return given[k]; });
  }
}

void bmp_writer::write_pixels(std::span<const rgb_pixel> pixels, std::span<const std::uint8_t>) {
  const rgb_pixel* given = pixels.data();
  const std::uint16_t* to8 = scale.data();
  put_samples(pixels.size(), [given, to8](std::size_t k, unsigned char* out) {
    const rgb_pixel p = given[k];
    out[0] = static_cast<unsigned char>(to8[p.blue]);
    out[1] = static_cast<unsigned char>(to8[p.green]);
    out[2] = static_cast<unsigned char>(to8[p.red]);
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
  // Short rows are gathered into output blocks: one write a row would be
  // thousands of small writes.
  std::vector<unsigned char> out;
  out.reserve(memory_policy::output_block_bytes);
  for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) {
    for (std::size_t end = b->size(); end >= row_bytes && end != 0; end -= row_bytes) {
      const std::span<const unsigned char> one = b->subspan(end - row_bytes, row_bytes);
      if (out.size() + one.size() > memory_policy::output_block_bytes) {
        sink.put(out);
        out.clear();
      }
      if (one.size() >= memory_policy::output_block_bytes) {
        sink.put(one);
      } else {
        out.insert(out.end(), one.begin(), one.end());
      }
    }
  }
  sink.put(out);
}
