// PNG row filtering as an encoder does it, for tests and seeds that need
// rows of every filter type.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <vector>

// The prediction of filter type `filter` (0 to 4) from the bytes to the
// left (`a`), above (`b`) and above-left (`c`).
inline int png_predictor(unsigned filter, int a, int b, int c) {
  switch (filter) {
    case 1: return a;
    case 2: return b;
    case 3: return (a + b) / 2;
    case 4: {
      const int p = a + b - c;
      const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      if (pa <= pb && pa <= pc) return a;
      return pb <= pc ? b : c;
    }
    default: return 0;
  }
}

// `row` filtered by `filter` against `prior` (the row above, unfiltered),
// pixels of `bpp` bytes.
template <class Byte>
std::vector<Byte> png_filtered_row(unsigned filter, const std::vector<Byte>& row, const std::vector<Byte>& prior,
                                   std::size_t bpp) {
  std::vector<Byte> out(row.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int c = i >= bpp ? prior[i - bpp] : 0;
    out[i] = static_cast<Byte>(row[i] - png_predictor(filter, a, prior[i], c));
  }
  return out;
}
