// Samples of one maxval scaled to the full 8- or 16-bit range, as PNG
// output always writes them and PNM output does with -fullscale.
#pragma once

#include <cstdint>
#include <vector>

// The 8- or 16-bit sample of each value from 0 to maxval:
// round(v × 255 / maxval) up to maxval 255, round(v × 65535 / maxval)
// above. Maxvals 255 and 65535 are kept as they are.
std::vector<std::uint16_t> sample_scale(std::uint32_t maxval);

// round(v × top / maxval) for each value from 0 to maxval, top at most 65535.
std::vector<std::uint16_t> sample_scale(std::uint32_t maxval, std::uint64_t top);

// The significant bits of samples of `maxval` scaled to `depth` bits: k
// when maxval is 2^k - 1, whose scaled samples keep v in their top k bits;
// 0 when the scale keeps no such bits or keeps them all.
unsigned significant_bits(std::uint32_t maxval, unsigned depth);
