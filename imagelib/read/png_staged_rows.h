// The rows of png_image_data in two stages on two threads: a thread of its
// own inflates the rows, filtered as the file holds them, into a ring of
// rows (memory_policy::png_stage_ring_bytes), ahead of the caller's thread,
// which unfilters them and takes them on. The stages find the same faults
// as next_row() on one thread: the inflating thread stops at its first
// fault and hands it over, and it is raised when the caller asks for the
// row where it was found; a fault of the input beneath (a read error, no
// memory) is raised there as the exception it was.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "imagelib/platform/joined_thread.h"
#include "imagelib/read/png_image_data.h"

class png_staged_rows {
 public:
  // Starts inflating the rows of `data`, which none has been asked of yet,
  // rows of `row_bytes` bytes of pixels of `bpp` bytes, into a ring of
  // `slots` rows (at least 2: the row read and the one above it are held).
  // running() is false when no thread can be started: `data` is then
  // untouched.
  png_staged_rows(png_image_data& data, std::size_t row_bytes, std::size_t bpp, std::uint32_t rows,
                  std::size_t slots);
  // Stops the inflating thread, wherever it is, and joins it.
  ~png_staged_rows();
  png_staged_rows(const png_staged_rows&) = delete;
  png_staged_rows& operator=(const png_staged_rows&) = delete;

  bool running() const { return thread->running(); }

  // As png_image_data::next_row().
  int next_row(const unsigned char*& row);

  // After the last row: png_image_data::finish(), which the inflating
  // thread runs once the rows are inflated, as it ended.
  int finish();

 private:
  void inflate_rows();
  void finish_data();
  unsigned char* slot(std::uint32_t row) { return ring.get() + std::size_t{row % slots} * stride; }

  png_image_data& data;
  std::size_t row_bytes;
  std::size_t stride;  // a row's bytes and the next row's filter byte
  std::size_t bpp;
  std::uint32_t rows;
  std::uint32_t slots;
  std::unique_ptr<unsigned char[]> ring;
  std::vector<unsigned char> filters;  // each slot's row's filter type
  std::vector<unsigned char> zeros;    // above the first row

  std::mutex lock;
  std::condition_variable changed;
  // Under the lock:
  std::uint32_t inflated = 0;  // rows in the ring, ready to be taken
  std::uint32_t held = 0;      // the first row the caller may still read
  bool ended = false;          // the inflating thread has stopped
  bool stopping = false;       // the caller has gone
  bool caller_waits = false;
  bool inflater_waits = false;
  int fault = 0;                 // where it ended at a row, libspng's code
  std::exception_ptr thrown;     // or the exception it met
  // The caller's, or written before `ended` is set:
  std::uint32_t taken = 0;       // rows the caller has had
  int finish_result = 0;
  std::exception_ptr finish_thrown;

  std::optional<joined_thread> thread;  // started last, joined first
};
