/*
 * Computes the dither's expected output the slow way: each threshold digit by digit, and each
 * shade by 128-bit shift-and-add multiplication and long division. reference_ppm writes the header
 * and calls reference_row once per row, and reference_row scales each shade index to the cube
 * maxval.
 */
#include "tests/support/reference_dither.h"

std::uint32_t reference_threshold(std::uint32_t power, std::uint32_t y,
                                  std::uint32_t x) {
  std::uint32_t v = 0;
  for (std::uint32_t k = 0; k < power; ++k) {
    // Bit k of x and y makes one base-4 digit, with bit 0 as the most significant digit. For power
    // 1 this gives M = [[0,2],[3,1]], and (y,x) = (1,0) yields 2·1 + 1 = 3.
    v = v * 4 + 2 * (((x >> k) & 1) ^ ((y >> k) & 1)) + ((y >> k) & 1);
  }
  return v;
}

namespace {

// A 128-bit number as two halves, enough for v × F.
struct u128 {
  std::uint64_t high;
  std::uint64_t low;
};

u128 multiply(std::uint64_t a, std::uint64_t b) {
  u128 product{0, 0};
  for (int bit = 63; bit >= 0; --bit) {
    product.high = product.high << 1 | product.low >> 63;  // double
    product.low <<= 1;
    if ((b >> bit) & 1) {
      const std::uint64_t before = product.low;
      product.low += a;
      if (product.low < before) ++product.high;
    }
  }
  return product;
}

// Long division one bit at a time, from the top bit down; the quotient keeps only its low 64 bits.
std::uint64_t divide(u128 n, std::uint64_t d) {
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
  for (int bit = 127; bit >= 0; --bit) {
    const std::uint64_t next = bit >= 64 ? (n.high >> (bit - 64)) & 1 : (n.low >> bit) & 1;
    remainder = remainder << 1 | next;  // remainder < d < 2^32 keeps this exact
    quotient <<= 1;
    if (remainder >= d) {
      remainder -= d;
      quotient |= 1;
    }
  }
  return quotient;
}

std::uint32_t smallest_common_multiple(std::uint32_t x, std::uint32_t y,
                                       std::uint32_t z) {
  // A count of 1 arrives here as 0 and gives 255, as does finding no common multiple up to 255.
  // Counts 5, 5, 4 arrive as 4, 4, 3 and give 12.
  if (x == 0 || y == 0 || z == 0) return 255;
  for (std::uint64_t m = 1; m <= 255; ++m) {
    if (m % x == 0 && m % y == 0 && m % z == 0) return static_cast<std::uint32_t>(m);
  }
  return 255;
}

}  // namespace

std::uint32_t reference_shade(std::uint32_t v, std::uint32_t shades,
                              std::uint32_t d, std::uint32_t maxval,
                              std::uint32_t power) {
  const std::uint64_t cells = std::uint64_t{1} << (2 * power);
  const std::uint64_t factor = cells * (shades - 1) + 1;
  const std::uint64_t t = divide(multiply(v, factor), maxval);
  // Example with power 1 (4 cells), 2 shades and maxval 255: F = 5, and v = 128 gives t = 640 /
  // 255 = 2. So d = 2 reaches shade 1 and d = 1 stays at 0; v = 255 with d = 3 gives 2, which is
  // clamped to 1.
  const std::uint64_t k = (t + d) / cells;
  return static_cast<std::uint32_t>(k > shades - 1 ? shades - 1 : k);
}

std::uint32_t reference_cube_maxval(std::uint32_t red, std::uint32_t green,
                                    std::uint32_t blue) {
  return smallest_common_multiple(red - 1, green - 1, blue - 1);
}

std::string reference_row(const rgb_pixel* pixels, std::uint32_t cols,
                          std::uint32_t row, std::uint32_t maxval,
                          std::uint32_t power, std::uint32_t red,
                          std::uint32_t green, std::uint32_t blue) {
  const std::uint32_t cube_maxval = reference_cube_maxval(red, green, blue);
  const std::uint32_t side = 1u << power;
  const std::uint32_t counts[3] = {red, green, blue};
  std::string out;
  for (std::uint32_t c = 0; c < cols; ++c) {
    // Columns are counted from the row's right edge, rows from the top.
    const std::uint32_t d = reference_threshold(power, row % side, (cols - 1 - c) % side);
    const std::uint32_t samples[3] = {pixels[c].red, pixels[c].green, pixels[c].blue};
    for (int i = 0; i < 3; ++i) {
      const std::uint64_t k = reference_shade(samples[i], counts[i], d, maxval, power);
      // With counts 5, 5, 4 (cube maxval 12), blue index 2 becomes 2 · 12 / 3 = 8.
      out += static_cast<char>(k * cube_maxval / (counts[i] - 1));
    }
  }
  return out;
}

std::string reference_ppm(const std::vector<rgb_pixel>& pixels,
                          std::uint32_t cols, std::uint32_t rows,
                          std::uint32_t maxval, std::uint32_t power,
                          std::uint32_t red, std::uint32_t green,
                          std::uint32_t blue) {
  std::string out = "P6\n" + std::to_string(cols) + " " + std::to_string(rows) +
                    "\n" + std::to_string(reference_cube_maxval(red, green, blue)) + "\n";
  for (std::uint32_t r = 0; r < rows; ++r) {
    out += reference_row(pixels.data() + std::size_t{r} * cols, cols, r, maxval, power,
                         red, green, blue);
  }
  return out;
}
