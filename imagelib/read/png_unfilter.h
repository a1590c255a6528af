// Undoing the filter of a PNG row, in place.
#pragma once

#include <cstddef>
#include <span>

// Unfilters `row` (its bytes after the filter-type byte) by filter type
// `filter`, from `prior`, the row above it unfiltered (zeros above the
// first row), for pixels of `bpp` bytes (1 to 8). False for a filter type
// above 4, which no PNG has.
bool png_unfilter(unsigned filter, std::span<unsigned char> row, std::span<const unsigned char> prior,
                  std::size_t bpp);

// The same a byte at a time, on every machine: what png_unfilter runs
// without SSE2 (on ARM) and for the pixel sizes it has no vector path for,
// and what its vector path must equal byte for byte.
bool png_unfilter_portable(unsigned filter, std::span<unsigned char> row, std::span<const unsigned char> prior,
                           std::size_t bpp);
