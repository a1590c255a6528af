// Alpha composited over white, the usual background for flattening.
#pragma once

#include <cstdint>

// Sample c with alpha a (both at most maxval) over white:
// (c × a + maxval × (maxval − a)) / maxval, rounded.
inline std::uint32_t over_white(std::uint32_t c, std::uint32_t a, std::uint32_t maxval) {
  const std::uint64_t m = maxval;
  return static_cast<std::uint32_t>((std::uint64_t{c} * a + m * (m - a) + m / 2) / m);
}
