// A header's claim of far more pixels than the few bytes after it: 60000
// by 60000 (43 GB held as pixels), or 20000 by 8000 where the address space
// has 32 bits, so that the size still fits in it and the input's end, not
// its size, is what the run reports.
#pragma once

#include <cstddef>
#include <string>

struct oversized_claim {
  std::string size;  // "COLS ROWS", as a PNM header gives it
  std::string rows;
};

inline oversized_claim far_claim() {
  if (sizeof(std::size_t) == 8) return {"60000 60000", "60000"};
  return {"20000 8000", "8000"};
}
