// The shade arithmetic of one channel: a sample scaled to the matrix's
// cells, and the shade it takes at a threshold.
#pragma once

#include <cstdint>

// ⌊v × F / maxval⌋ with F = cells × (shades − 1) + 1, exact for every
// sample v ≤ maxval ≤ 65535, every shade count and cell count up to 2^30.
std::uint64_t scaled_sample(std::uint32_t v, std::uint32_t shades,
                            std::uint32_t maxval, std::uint32_t cells);

// The shade, 0 to shades − 1, that sample v (at most maxval) takes at
// threshold d of a matrix of `cells` cells (a power of four).
std::uint32_t shade_index(std::uint32_t v, std::uint32_t shades,
                          std::uint32_t d, std::uint32_t maxval,
                          std::uint32_t cells);
