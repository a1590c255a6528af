#include "filter/cube/shade.h"

#include <algorithm>

std::uint64_t scaled_sample(std::uint32_t v, std::uint32_t shades,
                            std::uint32_t maxval, std::uint32_t cells) {
  // v × F needs up to 78 bits (F < 2^62). With F = q × maxval + rem,
  // ⌊v × F / maxval⌋ = v × q + ⌊v × rem / maxval⌋, where v × q ≤ F since
  // v ≤ maxval, and v × rem < 2^32: exact in 64 bits on every platform.
  const std::uint64_t factor = std::uint64_t{cells} * (shades - 1) + 1;
  const std::uint64_t q = factor / maxval;
  const std::uint64_t rem = factor % maxval;
  return v * q + std::uint64_t{v} * rem / maxval;
}

std::uint32_t shade_index(std::uint32_t v, std::uint32_t shades,
                          std::uint32_t d, std::uint32_t maxval,
                          std::uint32_t cells) {
  const std::uint64_t k = (scaled_sample(v, shades, maxval, cells) + d) / cells;
  // Only v = maxval at threshold cells − 1 reaches `shades`.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(k, shades - 1));
}
