#include "imagelib/read/png_staged_rows.h"

#include "imagelib/read/png_unfilter.h"

png_staged_rows::png_staged_rows(png_image_data& data, std::size_t row_bytes, std::size_t bpp,
                                 std::uint32_t rows, std::size_t slots)
    : data(data), row_bytes(row_bytes), stride(row_bytes + 1), bpp(bpp), rows(rows),
      slots(static_cast<std::uint32_t>(slots)), ring(new unsigned char[slots * stride]), filters(slots),
      zeros(row_bytes, 0) {
  thread.emplace([this] { inflate_rows(); });
}

png_staged_rows::~png_staged_rows() {
  {
    const std::lock_guard<std::mutex> hold(lock);
    stopping = true;
  }
  changed.notify_all();
  thread->join();
}

// The inflating thread: row after row into the ring while it has room,
// then the rest of the image data, until the first fault or the caller
// goes. Nothing is thrown out of the thread: what it meets is kept.
void png_staged_rows::inflate_rows() {
  for (std::uint32_t row = 0; row < rows; ++row) {
    {
      std::unique_lock<std::mutex> hold(lock);
      while (!stopping && row - held >= slots) {
        inflater_waits = true;
        changed.wait(hold);
        inflater_waits = false;
      }
      if (stopping) return;
    }
    unsigned row_filter = 0;
    int code = 0;
    std::exception_ptr met;
    try {
      code = data.inflate_row(slot(row), row_filter);
    } catch (...) {
      met = std::current_exception();
    }
    bool wake = false;
    {
      const std::lock_guard<std::mutex> hold(lock);
      if (code != 0 || met) {
        fault = code;
        thrown = met;
        ended = true;
        wake = true;
      } else {
        filters[row % slots] = static_cast<unsigned char>(row_filter);
        inflated = row + 1;
        wake = caller_waits;
      }
    }
    if (wake) changed.notify_all();
    if (code != 0 || met) return;
  }
  finish_data();
}

// The image data after the rows, checked while the caller takes them.
void png_staged_rows::finish_data() {
  try {
    finish_result = data.finish();
  } catch (...) {
    finish_thrown = std::current_exception();
  }
  {
    const std::lock_guard<std::mutex> hold(lock);
    ended = true;
  }
  changed.notify_all();
}

int png_staged_rows::next_row(const unsigned char*& row) {
  const std::uint32_t at = taken;
  unsigned row_filter = 0;
  {
    std::unique_lock<std::mutex> hold(lock);
    // The row above this one is still read; those before it are free.
    if (at > 1 && held != at - 1) {
      held = at - 1;
      if (inflater_waits) changed.notify_all();
    }
    while (inflated <= at && !ended) {
      caller_waits = true;
      changed.wait(hold);
      caller_waits = false;
    }
    if (inflated <= at) {
      // The inflating thread stopped at this row.
      if (thrown) std::rethrow_exception(thrown);
      return fault;
    }
    row_filter = filters[at % slots];
  }
  unsigned char* line = slot(at);
  if (row_filter != 0) {
    const unsigned char* above = at == 0 ? zeros.data() : slot(at - 1);
    png_unfilter(row_filter, {line, row_bytes}, {above, row_bytes}, bpp);
  }
  ++taken;
  row = line;
  return 0;
}

int png_staged_rows::finish() {
  thread->join();
  if (finish_thrown) std::rethrow_exception(finish_thrown);
  return finish_result;
}
