// JPEG files built byte by byte: one grey component whose blocks all have
// zero coefficients, so the image is flat grey 128. Small enough to spell
// every fault of a real file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct tiny_jpeg_layout {
  std::uint16_t width = 8;
  std::uint16_t height = 8;
  int precision = 8;
  // Progressive: a DC scan, then for each of the 63 coefficients a first
  // scan and `refinements` refinement scans.
  bool progressive = false;
  int refinements = 1;
  bool bad_huffman_table = false;  // code counts that cannot be a table
  unsigned comments = 0;           // COM markers before the frame
  bool entropy_data = true;        // the scan's data, else the file ends after its header
  // Arithmetic coding, whose data for the one flat block of an 8 x 8 image
  // is no bytes at all: any larger size is a claim made of no data.
  // Progressive: a DC scan and one scan of the 63 coefficients.
  bool arithmetic = false;
  std::size_t cut_at = SIZE_MAX;   // the file ends after this many bytes
};

std::string tiny_jpeg(const tiny_jpeg_layout& layout = {});
