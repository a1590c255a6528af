#include "imagelib/transform/resample_math.h"

#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

// a^(1/n) for a in (0, 1] by Newton's method from `guess`, which must be
// at least the root (1 always is, and so is the root of any larger a).
double root_from_above(double a, int n, double guess = 1.0) {
  double r = guess;
  for (int i = 0; i < 400; ++i) {
    double power = 1.0;
    for (int k = 1; k < n; ++k) power *= r;
    const double next = ((n - 1) * r + a / power) / n;
    if (next >= r) break;  // the steps shrink until they stop
    r = next;
  }
  return r;
}

std::uint16_t to_code16(double unit) {
  const double scaled = std::floor(unit * 65535.0 + 0.5);
  return static_cast<std::uint16_t>(scaled < 0 ? 0 : scaled > 65535 ? 65535 : scaled);
}

// x^(1/2.4) = x^(1/3) × x^(1/12), the twelfth root two square roots of
// the third; `guess` is at least the cube root, and becomes it.
double encode(double linear, double& guess) {
  if (linear <= 0.0031308) return linear * 12.92;
  guess = root_from_above(linear, 3, guess);
  return 1.055 * guess * std::sqrt(std::sqrt(guess)) - 0.055;
}

}  // namespace

double sin_pi(double x) {
  const double n = std::floor(x + 0.5);
  const double t = pi * (x - n);
  double term = t;
  double sum = t;
  for (int k = 1; k <= 9; ++k) {
    term = -term * t * t / ((2.0 * k) * (2.0 * k + 1.0));
    sum += term;
  }
  // sin(pi (f + n)) = (-1)^n sin(pi f)
  return std::fmod(n, 2.0) == 0 ? sum : -sum;
}

double lanczos3(double x) {
  const double a = std::fabs(x);
  if (a < 1e-12) return 1.0;
  if (a >= 3.0) return 0.0;
  return 3.0 * sin_pi(a) * sin_pi(a / 3.0) / (pi * pi * a * a);
}

double mitchell(double x) {
  // B = C = 1/3.
  const double a = std::fabs(x);
  if (a < 1.0) return (7.0 * a * a * a - 12.0 * a * a + 16.0 / 3.0) / 6.0;
  if (a < 2.0) return (-7.0 / 3.0 * a * a * a + 12.0 * a * a - 20.0 * a + 32.0 / 3.0) / 6.0;
  return 0.0;
}

double srgb_decode(double encoded) {
  if (encoded <= 0.04045) return encoded / 12.92;
  const double y = (encoded + 0.055) / 1.055;
  const double y2 = y * y;
  // y^2.4 = y^2 × (y^2)^(1/5)
  return y2 * root_from_above(y2, 5);
}

double srgb_encode(double linear) {
  double guess = 1.0;
  return encode(linear, guess);
}

std::vector<std::uint16_t> linear_codes(std::uint32_t maxval) {
  std::vector<std::uint16_t> codes(std::size_t{maxval} + 1);
  double guess = 1.0;
  for (std::uint32_t v = maxval + 1; v-- > 0;) {
    const double encoded = static_cast<double>(v) / maxval;
    if (encoded <= 0.04045) {
      codes[v] = to_code16(encoded / 12.92);
      continue;
    }
    // y^2.4 = y^2 × (y^2)^(1/5), the roots from the top down.
    const double y = (encoded + 0.055) / 1.055;
    guess = root_from_above(y * y, 5, guess);
    codes[v] = to_code16(y * y * guess);
  }
  return codes;
}

const std::vector<std::uint16_t>& srgb_codes16() {
  static const std::vector<std::uint16_t> codes = [] {
    std::vector<std::uint16_t> table(65536);
    // From the top down, each root is a guess from above for the next.
    double guess = 1.0;
    for (std::uint32_t v = 65536; v-- > 0;) table[v] = to_code16(encode(v / 65535.0, guess));
    return table;
  }();
  return codes;
}
