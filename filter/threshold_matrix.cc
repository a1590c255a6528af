#include <cstdio>
#include <string>
#include <vector>

#include "filter/dither.h"
#include "imagelib/checked.h"

std::uint32_t** threshold_matrix = nullptr;
std::uint32_t matrix_side = 0;
std::uint32_t matrix_cells = 0;

namespace {

memory_block matrix_block;

// The cells' listing on standard error, "%4d " per cell and a newline after
// each row, formatted into one buffer rather than a print call per cell.
void list_matrix() {
  std::vector<char> text;
  text.reserve(64 * 1024);
  const auto flush = [&text] {
    std::fwrite(text.data(), 1, text.size(), stderr);
    text.clear();
  };
  for (std::uint32_t y = 0; y < matrix_side; ++y) {
    for (std::uint32_t x = 0; x < matrix_side; ++x) {
      char digits[16];
      int length = 0;
      std::uint32_t value = threshold_matrix[y][x];
      do {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
      } while (value != 0);
      for (int pad = length; pad < 4; ++pad) text.push_back(' ');
      while (length > 0) text.push_back(digits[--length]);
      text.push_back(' ');
    }
    text.push_back('\n');
    if (text.size() >= 60 * 1024) flush();
  }
  flush();
  std::fflush(stderr);
}

}  // namespace

void build_threshold_matrix() {
  const std::uint32_t p = dither_power;
  matrix_side = std::uint32_t{1} << p;
  matrix_cells = matrix_side * matrix_side;

  // The row references, then the cells, row after row.
  const std::uint64_t bytes = std::uint64_t{matrix_side} * sizeof(std::uint32_t*) +
                              std::uint64_t{matrix_cells} * sizeof(std::uint32_t);
  if (const auto size = array_bytes(bytes, 1)) matrix_block = allocate_block(*size);
  else matrix_block.reset();
  if (!matrix_block) {
    // The count in full, even where it does not fit in 32 bits.
    pm_error("Out of memory.  Cannot allocate %s bytes for dithering matrix.",
             std::to_string(bytes).c_str());
  }
  threshold_matrix = static_cast<std::uint32_t**>(matrix_block.get());
  auto* cells = reinterpret_cast<std::uint32_t*>(threshold_matrix + matrix_side);
  for (std::uint32_t y = 0; y < matrix_side; ++y) {
    threshold_matrix[y] = cells + std::size_t{y} * matrix_side;
  }

  // Each cell is built from p base-4 digits, digit k from bit k of x and y:
  // 2 × (x_k XOR y_k) + y_k, bit 0 giving the most significant digit. The
  // digits split into 2 × spread(x XOR y) + spread(y), where spread(z) puts
  // bit k of z at base-4 digit p − 1 − k; one table of spread values turns
  // the fill into a look-up and an add per cell.
  std::vector<std::uint32_t> spread(matrix_side);
  for (std::uint32_t z = 0; z < matrix_side; ++z) {
    std::uint32_t v = 0;
    for (std::uint32_t k = 0; k < p; ++k) v = v * 4 + ((z >> k) & 1);
    spread[z] = v;
  }
  for (std::uint32_t y = 0; y < matrix_side; ++y) {
    std::uint32_t* row = threshold_matrix[y];
    const std::uint32_t low = spread[y];
    for (std::uint32_t x = 0; x < matrix_side; ++x) {
      row[x] = 2 * spread[x ^ y] + low;
    }
  }
  if (debug_flag) list_matrix();
}
