// The image data of a non-interlaced PNG, from the data of its first IDAT
// chunk on: the chunks' framing and checksums, the zlib stream inflated
// into rows, and each row unfiltered. The stream is read and inflated as
// libspng does it (pieces of the same size, each row asked of zlib with
// the next row's filter byte, the first filter byte alone), so that every
// fault comes as libspng's code, at the row where libspng finds it. Past
// the last row, where libspng stops asking, the stream is inflated on to
// its end, so that a stream that never ends, or is damaged there, is
// refused too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "imagelib/read/input_buffer.h"
#include "imagelib/read/png_inflate.h"

// The 32-bit big-endian number at `p`, as chunk lengths and checksums are.
std::uint32_t png_read_u32(const unsigned char* p);

class png_image_data {
 public:
  // `first_length`: the length of the first IDAT chunk, whose header has
  // been read (type included); rows of `row_bytes` bytes after their filter
  // byte, pixels of `bpp` bytes.
  png_image_data(input_buffer& in, std::uint32_t first_length, std::size_t row_bytes, std::size_t bpp,
                 std::uint32_t rows);

  // The next row, unfiltered, in `row`; 0, or libspng's code of the fault
  // (SPNG_IO_EOF where the stream ends). The row stays until the next call.
  // A row's memory grows as its data is inflated, never ahead of it; a
  // failure to get it is std::bad_alloc.
  int next_row(const unsigned char*& row);

  // The inflating half of next_row(), for a stage on its own thread: the
  // next row's bytes as the file holds them, filtered, into `into` (room for
  // the row's bytes and one more, which gets the next row's filter byte but
  // after the last row), its faults as next_row() finds them, and the
  // row's filter type, checked, into `row_filter`. The caller unfilters.
  int inflate_row(unsigned char* into, unsigned& row_filter);

  // After the last row: the rest of the zlib stream inflated to its end
  // (its final block and its Adler-32) across the image data's chunks,
  // its output thrown away, then the rest of the chunk where it ends, read
  // and checked, leaving the input at the next chunk's header. 0, or the
  // code of a fault of the chunks or the input. A fault of the stream
  // itself is kept for stream_fault(), so that what libspng checks after
  // (the chunks to the end) is reported first, as libspng reports it.
  int finish();

  // After finish(): 0, or the code of the stream's fault after the rows
  // (SPNG_EIDAT_STREAM, or SPNG_EIDAT_TOO_SHORT where the image data ends
  // before the stream does).
  int stream_fault() const { return trailing_fault; }

  // The bytes of a row after its filter byte.
  std::size_t row_bytes() const { return row_size; }

 private:
  int take_first_filter();
  int take_next_filter(const unsigned char* line, unsigned& row_filter);
  int fill(unsigned char* out, std::size_t size);
  int fill_line(std::vector<unsigned char>& line, std::size_t size);
  int inflate_rest();
  int next_chunk();
  int next_piece();
  void take(std::size_t count);

  input_buffer& in;
  png_inflater inflater;
  bool inflated = false;          // the zlib stream has ended
  int trailing_fault = 0;         // of the stream after the rows
  std::uint32_t chunk_left;       // data bytes of the current chunk not yet read
  std::uint32_t crc;              // of the current chunk so far
  std::span<const unsigned char> pending;  // read from the chunk, not yet inflated
  std::size_t row_size;
  std::size_t bpp;
  std::uint32_t rows;
  std::uint32_t done = 0;         // rows given
  unsigned filter = 0;            // the next row's filter type
  std::vector<unsigned char> lines[2];  // the row being made and the one above it
};
