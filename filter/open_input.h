// The input of a run, closed once the raster has been read, or when a
// report ends the run before that.
#pragma once

#include <cstdio>

#include "imagelib/vorlix.h"

struct open_input {
  explicit open_input(std::FILE* stream) : stream(stream) {}
  ~open_input() {
    if (stream != nullptr) std::fclose(stream);
  }
  open_input(const open_input&) = delete;
  open_input& operator=(const open_input&) = delete;

  // Closes the input, if there is one (the library's pixels in memory have
  // none); a fault of closing it is reported.
  void close() {
    if (stream != nullptr) pm_close(stream);
    stream = nullptr;
  }

  std::FILE* stream;
};
