/*
 * Builds a deterministic test image and writes it as a PNM file. Red sweeps across the columns,
 * green down the rows and blue is xorshift grain; the first and last pixels are then forced to
 * white and black.
 */
#include "tests/support/test_image.h"

std::string test_image::file(bool plain) const {
  std::string bytes = std::string(plain ? "P3" : "P6") + "\n" + std::to_string(cols) + " " +
                      std::to_string(rows) + "\n" + std::to_string(maxval) + "\n";
  // A plain sample takes at most five digits and a newline; a raw sample takes two bytes above
  // maxval 255, else one.
  bytes.reserve(bytes.size() + pixels.size() * (plain ? 18 : maxval > 255 ? 6 : 3));
  for (const rgb_pixel& p : pixels) {
    for (const std::uint32_t sample : {p.red, p.green, p.blue}) {
      if (plain) {
        bytes += std::to_string(sample);
        bytes += '\n';
      } else {
        // Samples above 255 are written as two bytes, high byte first.
        if (maxval > 255) bytes += static_cast<char>(sample >> 8);
        bytes += static_cast<char>(sample & 255);
      }
    }
  }
  return bytes;
}

test_image make_test_image(std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval) {
  test_image image;
  image.cols = cols;
  image.rows = rows;
  image.maxval = maxval;
  image.pixels.reserve(std::size_t{cols} * rows);
  std::uint32_t state = 2463534242u;
  const std::uint64_t span = std::uint64_t{maxval} + 1;
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      // c·(maxval+1)/cols spans 0 to maxval, so 4 columns at maxval 255 give 0, 64, 128, 192; the
      // 64-bit product cannot wrap.
      image.pixels.push_back({static_cast<std::uint32_t>((std::uint64_t{c} * span) / cols),
                              static_cast<std::uint32_t>((std::uint64_t{r} * span) / rows),
                              static_cast<std::uint32_t>(state % span)});
    }
  }
  if (!image.pixels.empty()) image.pixels.front() = {maxval, maxval, maxval};
  // A one-pixel image keeps only the white pixel.
  if (image.pixels.size() > 1) image.pixels.back() = {0, 0, 0};
  return image;
}
