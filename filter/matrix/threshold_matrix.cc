#include "filter/matrix/threshold_matrix.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "filter/matrix/blue_noise.h"
#include "imagelib/checked.h"

std::uint32_t dither_power = 4;
bool debug_flag = false;
std::uint32_t** threshold_matrix = nullptr;
std::uint32_t matrix_side = 0;
std::uint32_t matrix_cells = 0;

namespace {

memory_block matrix_block;
// Images dithered at once in one process share the matrix: its rows are
// filled under a lock, and a row once filled is only read.
std::atomic<std::uint32_t> filled_rows{0};
std::mutex fill_lock;
matrix_kind kind_of_matrix = matrix_kind::ordered;

// The row references, then the cells, row after row.
std::uint64_t matrix_bytes() {
  return std::uint64_t{matrix_side} * sizeof(std::uint32_t*) +
         std::uint64_t{matrix_cells} * sizeof(std::uint32_t);
}

// spread(z) puts bit k of z at base-4 digit p − 1 − k of the threshold.
std::uint32_t spread(std::uint32_t z, std::uint32_t p) {
  std::uint32_t v = 0;
  for (std::uint32_t k = 0; k < p; ++k) v = v * 4 + ((z >> k) & 1);
  return v;
}

}  // namespace

std::optional<pm_failure> power_fault(std::uint32_t power, matrix_kind kind) {
  if (kind == matrix_kind::blue_noise) {
    if (power >= 1 && power <= largest_blue_noise_power) return std::nullopt;
    return pm_failure_of("the blue-noise matrix power %d is out of range: it must be 1 to %u",
                         static_cast<std::int32_t>(power), largest_blue_noise_power);
  }
  if (power <= largest_dither_power) return std::nullopt;
  // The power prints as a signed 32-bit decimal, so "-dim -1" shows -1.
  return pm_failure_of("Dithering matrix power %d is too large.  Must be <= %d",
                       static_cast<std::int32_t>(power),
                       static_cast<std::int32_t>(largest_dither_power));
}

bool allocate_threshold_matrix(matrix_kind kind) {
  // The matrix of a kind and power is always the same: one already made is
  // kept, with its filled rows.
  if (threshold_matrix != nullptr && kind == kind_of_matrix && matrix_side == std::uint32_t{1} << dither_power) {
    return true;
  }
  kind_of_matrix = kind;
  matrix_side = std::uint32_t{1} << dither_power;
  matrix_cells = matrix_side * matrix_side;
  filled_rows = 0;
  threshold_matrix = nullptr;
  matrix_block.reset();
  if (const auto size = array_bytes(matrix_bytes(), 1)) matrix_block = allocate_block(*size);
  if (!matrix_block) return false;
  threshold_matrix = static_cast<std::uint32_t**>(matrix_block.get());
  auto* cells = reinterpret_cast<std::uint32_t*>(threshold_matrix + matrix_side);
  for (std::uint32_t y = 0; y < matrix_side; ++y) {
    threshold_matrix[y] = cells + std::size_t{y} * matrix_side;
  }
  return true;
}

pm_failure matrix_allocation_fault() {
  // The count in full, even where it does not fit in 32 bits.
  return pm_failure_of("Out of memory.  Cannot allocate %s bytes for dithering matrix.",
                       std::to_string(matrix_bytes()).c_str());
}

void fill_threshold_rows(std::uint32_t count) {
  if (count <= filled_rows.load(std::memory_order_acquire)) return;
  const std::lock_guard<std::mutex> lock(fill_lock);
  const std::uint32_t filled = filled_rows.load(std::memory_order_relaxed);
  if (count <= filled) return;
  if (kind_of_matrix == matrix_kind::blue_noise) {
    const std::vector<std::uint32_t> cells = blue_noise_matrix(dither_power);
    std::copy(cells.begin(), cells.end(), threshold_matrix[0]);
    filled_rows.store(matrix_side, std::memory_order_release);
    return;
  }
  // Each cell is built from p base-4 digits, digit k from bit k of x and y:
  // 2 × (x_k XOR y_k) + y_k, bit 0 giving the most significant digit. The
  // digits split into 2 × spread(x XOR y) + spread(y); one table of spread
  // values turns the fill into a look-up and an add per cell.
  const std::uint32_t p = dither_power;
  std::vector<std::uint32_t> spreads(matrix_side);
  for (std::uint32_t z = 0; z < matrix_side; ++z) spreads[z] = spread(z, p);
  for (std::uint32_t y = filled; y < count; ++y) {
    std::uint32_t* row = threshold_matrix[y];
    const std::uint32_t low = spreads[y];
    for (std::uint32_t x = 0; x < matrix_side; ++x) row[x] = 2 * spreads[x ^ y] + low;
  }
  filled_rows.store(count, std::memory_order_release);
}

// Formatted into one buffer, written whenever it holds a block, rather
// than a print call per cell.
void list_threshold_matrix() {
  constexpr std::size_t block = 64 * 1024;
  std::vector<char> text;
  text.reserve(block + 8 * 32768);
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
    if (text.size() >= block) flush();
  }
  flush();
  std::fflush(stderr);
}

void build_threshold_matrix(matrix_kind kind) {
  if (!allocate_threshold_matrix(kind)) throw matrix_allocation_fault();
  fill_threshold_rows(matrix_side);
  if (debug_flag) list_threshold_matrix();
}
