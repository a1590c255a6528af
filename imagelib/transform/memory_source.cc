/*
 * Hands out a caller's buffer of 8- or 16-bit RGB or RGBA samples a piece of a row at a time,
 * keeping the row and column of the next piece in whole-image numbering. check_memory_samples
 * scans the buffer against its maxval. Without an alpha span, RGBA pixels are laid over white.
 */
#include "imagelib/transform/memory_source.h"

#include <cstring>

#include "imagelib/read/over_white.h"

namespace {

// A 16-bit sample is copied out rather than read through a cast, since the buffer may not be
// aligned for it.
std::uint32_t sample_at(const unsigned char* at, std::uint32_t bytes) {
  if (bytes == 1) return *at;
  std::uint16_t wide;
  std::memcpy(&wide, at, sizeof wide);
  return wide;
}

}  // namespace

void check_memory_samples(const memory_image& image) {
  // At full range no sample can exceed maxval, so the scan is skipped.
  if ((image.bytes == 1 && image.maxval == 255) || (image.bytes == 2 && image.maxval == 65535)) return;
  const std::size_t samples = std::size_t{image.cols} * image.channels;
  for (std::uint32_t r = 0; r < image.rows; ++r) {
    const unsigned char* row = image.pixels + r * image.stride;
    for (std::size_t s = 0; s < samples; ++s) {
      const std::uint32_t v = sample_at(row + s * image.bytes, image.bytes);
      if (v > image.maxval) {
        pm_error("row %u, column %llu: sample %u is above the maxval %u", r,
                 static_cast<unsigned long long>(s / image.channels), v,
                 image.maxval);
      }
    }
  }
}

void memory_source::read(std::span<rgb_pixel> out, std::span<std::uint32_t> alpha) {
  const std::uint32_t channels = image.channels;
  const std::uint32_t bytes = image.bytes;
  const std::size_t pixel_bytes = std::size_t{channels} * bytes;
  // Rows are numbered in the whole image; subtracting first_row gives the buffer's own row.
  const unsigned char* at = image.pixels + std::size_t{at_row - image.first_row} * image.stride +
                            std::size_t{at_col} * pixel_bytes;
  const std::uint32_t m = image.maxval;
  for (std::size_t i = 0; i < out.size(); ++i, at += pixel_bytes) {
    rgb_pixel p;
    if (bytes == 1) {
      p = {at[0], at[1], at[2]};
    } else {
      p = {sample_at(at, 2), sample_at(at + 2, 2), sample_at(at + 4, 2)};
    }
    const std::uint32_t a = channels == 4 ? sample_at(at + 3 * bytes, bytes) : m;
    if (!alpha.empty()) {
      alpha[i] = a;
    } else if (channels == 4) {
      p = {over_white(p.red, a, m), over_white(p.green, a, m), over_white(p.blue, a, m)};
    }
    out[i] = p;
  }
  at_col += static_cast<std::uint32_t>(out.size());
  // Moving to the next row happens only when a read ends exactly at the row's end.
  if (at_col == image.cols) {
    at_col = 0;
    ++at_row;
  }
}

void memory_source::skip_rest() {
  at_row = rows();
  at_col = 0;
}
