// An image read whole with the library's reader: the record the unit tests
// read into (from bytes, tests/test_support.h), and a file read for the
// tools beside the tests, where a file that cannot be read ends the tool
// with status 1.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "imagelib/vorlix.h"

// An image read whole with the library's reader: its rows and size.
struct read_result {
  image_rows pixels;
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  std::uint32_t maxval = 0;
};

inline read_result read_image_file(const char* path) {
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) {
    std::perror(path);
    std::exit(1);
  }
  read_result image;
  try {
    image.pixels = ppm_readppm(in, image.cols, image.rows, image.maxval);
  } catch (const pm_failure& failure) {
    std::fprintf(stderr, "%s: %s\n", path, failure.what());
    std::exit(1);
  }
  std::fclose(in);
  return image;
}
