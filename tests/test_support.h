// Helpers of the unit tests: images from bytes in memory, and reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "imagelib/vorlix.h"
#include "tests/support/byte_streams.h"
#include "tests/support/image_file.h"

// The report line that `body` raises, or "" when it returns normally.
inline std::string report_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const pm_failure& failure) {
    return failure.what();
  }
  return "";
}

// The whole image read from `bytes` in memory, or from a regular file.
inline read_result read_bytes(const std::string& bytes, bool as_file = false) {
  memory_stream in(bytes, as_file);
  read_result result;
  result.pixels = ppm_readppm(in.stream, result.cols, result.rows, result.maxval);
  return result;
}

inline bool operator==(const rgb_pixel& a, const rgb_pixel& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

inline std::ostream& operator<<(std::ostream& out, const rgb_pixel& p) {
  return out << "(" << p.red << ", " << p.green << ", " << p.blue << ")";
}
