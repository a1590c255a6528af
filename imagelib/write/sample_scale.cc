/*
 * Builds tables that scale each sample from 0 to maxval onto 255 or 65535 with rounding, and finds
 * the k for which maxval is 2^k - 1.
 */
#include "imagelib/write/sample_scale.h"

std::vector<std::uint16_t> sample_scale(std::uint32_t maxval) {
  return sample_scale(maxval, maxval > 255 ? 65535 : 255);
}

std::vector<std::uint16_t> sample_scale(std::uint32_t maxval, std::uint64_t top) {
  std::vector<std::uint16_t> scale(std::size_t{maxval} + 1);
  for (std::uint64_t v = 0; v <= maxval; ++v) {
    // Adding maxval before halving rounds to nearest: maxval 3, v 1 and top 255 give (510 + 3) / 6
    // = 85.
    scale[v] = static_cast<std::uint16_t>((v * top * 2 + maxval) / (2 * std::uint64_t{maxval}));
  }
  return scale;
}

unsigned significant_bits(std::uint32_t maxval, unsigned depth) {
  for (unsigned bits = 1; bits < depth; ++bits) {
    if (maxval == (std::uint32_t{1} << bits) - 1) return bits;
  }
  return 0;
}
