// The own row path: the rows of a non-interlaced PNG of 8- or 16-bit
// samples without a colour key (what photographs are), inflated and
// unfiltered here a row at a time (png_image_data.h), from the file's own
// samples into pixels, with none of libspng's conversions between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "imagelib/read/input_buffer.h"
#include "imagelib/read/png_image_data.h"
#include "imagelib/read/png_staged_rows.h"
#include "imagelib/vorlix.h"

class png_direct_rows {
 public:
  // Rows of `cols` pixels of `samples` samples (1 to 4: grey, grey and
  // alpha, RGB, RGBA), 16-bit ones when `sixteen`, read from `in`, which
  // is at the data of the first IDAT chunk, of `first_length` bytes.
  png_direct_rows(input_buffer& in, std::uint32_t first_length, std::uint32_t cols, std::uint32_t rows,
                  std::size_t samples, bool sixteen);

  // Decodes the next row: 0, or libspng's code of the fault. No memory for
  // the row is std::bad_alloc.
  int next_row() { return stages ? stages->next_row(line) : data.next_row(line); }

  // Before the first row, for a run on workers: the rows are inflated on a
  // second thread (png_staged_rows.h) while they are unfiltered and
  // converted on this one, where a ring of memory_policy's holds enough of
  // them; else they stay on this thread.
  void inflate_on_second_thread();

  // The `out.size()` pixels of the current row from column `col`; alpha
  // into `alpha` when the image has it.
  void convert(std::uint32_t col, std::span<rgb_pixel> out, std::span<std::uint32_t> alpha) const;

  // After the last row: png_image_data::finish() and stream_fault().
  int finish() { return stages ? stages->finish() : data.finish(); }
  int stream_fault() const { return data.stream_fault(); }

 private:
  png_image_data data;
  std::size_t samples;
  bool sixteen;
  std::uint32_t rows;
  std::unique_ptr<png_staged_rows> stages;  // after `data`, which it inflates: it ends first
  const unsigned char* line = nullptr;  // the current row
};
