#include "imagelib/read/png_image_data.h"

#include <spng.h>

#include <algorithm>
#include <cstring>

#include "imagelib/read/png_unfilter.h"

namespace {

const unsigned char idat_type[4] = {'I', 'D', 'A', 'T'};

// The pieces in which libspng reads a stream.
constexpr std::size_t read_piece = 8192;

// A row's first memory; it doubles as the row's data arrives.
constexpr std::size_t first_line_bytes = std::size_t{64} << 10;

// The room for the stream's output past the rows, which is thrown away.
constexpr std::size_t spill_bytes = 16384;

}  // namespace

std::uint32_t png_read_u32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

png_image_data::png_image_data(input_buffer& in, std::uint32_t first_length, std::size_t row_bytes,
                               std::size_t bpp, std::uint32_t rows)
    : in(in), chunk_left(first_length), crc(png_crc(0, idat_type)), row_size(row_bytes), bpp(bpp),
      rows(rows) {}

// Takes `count` bytes of the pending ones, which the inflater has had.
void png_image_data::take(std::size_t count) {
  crc = png_crc(crc, pending.first(count));
  in.consume(count);
  chunk_left -= static_cast<std::uint32_t>(count);
  pending = pending.subspan(count);
}

// Checks the current chunk's checksum and reads the next chunk's header,
// which must be image data too, as libspng does.
int png_image_data::next_chunk() {
  while (chunk_left == 0) {
    std::span<const unsigned char> bytes = in.available(12);
    if (bytes.size() < 4) return SPNG_IO_EOF;
    if (png_read_u32(bytes.data()) != crc) return SPNG_ECHUNK_CRC;
    if (bytes.size() < 12) return SPNG_IO_EOF;
    const std::uint32_t length = png_read_u32(bytes.data() + 4);
    if (length > 0x7fffffffu) return SPNG_ECHUNK_STDLEN;
    if (std::memcmp(bytes.data() + 8, idat_type, 4) != 0) return SPNG_EIDAT_TOO_SHORT;
    in.consume(12);
    chunk_left = length;
    crc = png_crc(0, idat_type);
  }
  return 0;
}

// The next piece of the current chunk as pending. Pieces are whole and of
// libspng's size, so that a file cut short is reported at the row libspng
// would report.
int png_image_data::next_piece() {
  const std::size_t piece = std::min<std::size_t>(chunk_left, read_piece);
  const std::span<const unsigned char> bytes = in.available(piece);
  if (bytes.size() < piece) return SPNG_IO_EOF;
  pending = bytes.first(piece);
  return 0;
}

// Inflates `size` bytes of the stream into `out`.
int png_image_data::fill(unsigned char* out, std::size_t size) {
  std::span<unsigned char> room(out, size);
  while (!room.empty()) {
    if (inflated) return SPNG_EIDAT_TOO_SHORT;
    if (pending.empty()) {
      // The inflater may hold output of input it has had.
      std::span<const unsigned char> nothing;
      const std::size_t before = room.size();
      const png_inflater::status status = inflater.inflate(nothing, room);
      if (status == png_inflater::status::damaged) return SPNG_EIDAT_STREAM;
      if (status == png_inflater::status::finished) inflated = true;
      if (room.size() != before || inflated) continue;
      if (const int fault = next_chunk()) return fault;
      if (const int fault = next_piece()) return fault;
    }
    std::span<const unsigned char> input = pending;
    const png_inflater::status status = inflater.inflate(input, room);
    take(pending.size() - input.size());
    if (status == png_inflater::status::damaged) return SPNG_EIDAT_STREAM;
    if (status == png_inflater::status::finished) inflated = true;
  }
  return 0;
}

// Inflates `size` bytes into the front of `line`, which grows as they
// come: a header's claim of a long row takes memory only for the data
// that is there.
int png_image_data::fill_line(std::vector<unsigned char>& line, std::size_t size) {
  std::size_t at = 0;
  while (at < size) {
    if (line.size() == at) line.resize(std::min(size, std::max(2 * at, first_line_bytes)));
    const std::size_t step = std::min(size, line.size()) - at;
    if (const int fault = fill(line.data() + at, step)) return fault;
    at += step;
  }
  return 0;
}

// The first row's filter byte comes alone, and is checked at once; each
// row then comes with the next row's filter byte, but for the last.
int png_image_data::take_first_filter() {
  if (done != 0) return 0;
  unsigned char first = 0;
  if (const int fault = fill(&first, 1)) return fault;
  if (first > 4) return SPNG_EFILTER;
  filter = first;
  return 0;
}

// Checks the next row's filter byte at the end of `line`, the current
// row's bytes, and moves on to the next row.
int png_image_data::take_next_filter(const unsigned char* line, unsigned& row_filter) {
  const bool last = done + 1 == rows;
  const unsigned next_filter = last ? 0 : line[row_size];
  if (next_filter > 4) return SPNG_EFILTER;
  row_filter = filter;
  filter = next_filter;
  ++done;
  return 0;
}

int png_image_data::inflate_row(unsigned char* into, unsigned& row_filter) {
  if (const int fault = take_first_filter()) return fault;
  if (const int fault = fill(into, row_size + (done + 1 == rows ? 0 : 1))) return fault;
  return take_next_filter(into, row_filter);
}

int png_image_data::next_row(const unsigned char*& row) {
  if (const int fault = take_first_filter()) return fault;
  std::vector<unsigned char>& line = lines[done & 1];
  std::vector<unsigned char>& above = lines[(done & 1) ^ 1];
  const bool first = done == 0;
  if (const int fault = fill_line(line, row_size + (done + 1 == rows ? 0 : 1))) return fault;
  unsigned row_filter = 0;
  if (const int fault = take_next_filter(line.data(), row_filter)) return fault;
  if (row_filter != 0) {
    // Zeros above the first row, once its data is there.
    if (first) above.assign(row_size, 0);
    png_unfilter(row_filter, {line.data(), row_size}, {above.data(), row_size}, bpp);
  }
  row = line.data();
  return 0;
}

// Inflates the stream after the rows to its end, across chunks, throwing
// its output away: extra data after the rows is allowed, a stream that
// does not end (its final block, its Adler-32) is not.
int png_image_data::inflate_rest() {
  unsigned char spill[spill_bytes];
  while (!inflated) {
    std::span<unsigned char> room(spill, sizeof spill);
    png_inflater::status status;
    if (pending.empty()) {
      // The inflater may hold output of input it has had.
      std::span<const unsigned char> nothing;
      status = inflater.inflate(nothing, room);
      if (status == png_inflater::status::going && room.size() == sizeof spill) {
        if (const int fault = next_chunk()) return fault;
        if (const int fault = next_piece()) return fault;
        continue;
      }
    } else {
      std::span<const unsigned char> input = pending;
      status = inflater.inflate(input, room);
      take(pending.size() - input.size());
    }
    if (status == png_inflater::status::damaged) return SPNG_EIDAT_STREAM;
    if (status == png_inflater::status::finished) inflated = true;
  }
  return 0;
}

int png_image_data::finish() {
  if (const int fault = inflate_rest()) {
    // The image data's chunks ended first, or the stream is damaged: the
    // chunks are still read and checked, as libspng reads them.
    if (fault != SPNG_EIDAT_TOO_SHORT && fault != SPNG_EIDAT_STREAM) return fault;
    trailing_fault = fault;
  }
  // The rest of the current chunk (bytes may follow the stream's end),
  // then its checksum.
  while (chunk_left > 0) {
    if (pending.empty()) {
      if (const int fault = next_piece()) return fault;
    }
    take(pending.size());
  }
  const std::span<const unsigned char> bytes = in.available(4);
  if (bytes.size() < 4) return SPNG_IO_EOF;
  if (png_read_u32(bytes.data()) != crc) return SPNG_ECHUNK_CRC;
  in.consume(4);
  return 0;
}
