#include "filter/numeric/portable_math.h"

#include <cmath>

double fifth_root(double a, double guess) {
  double r = guess;
  for (int i = 0; i < 200; ++i) {
    const double r2 = r * r;
    const double next = (4.0 * r + a / (r2 * r2)) / 5.0;
    if (next >= r) break;  // from above, the steps shrink until they stop
    r = next;
  }
  return r;
}

double cube_root(double a) {
  double r = a > 1 ? a : 1.0;
  for (int i = 0; i < 200; ++i) {
    const double next = (2.0 * r + a / (r * r)) / 3.0;
    if (next >= r) break;
    r = next;
  }
  return r;
}

double exp_negative(double t) {
  const double u = -t / 256.0;
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k < 12; ++k) {
    term = term * u / k;
    sum += term;
  }
  for (int k = 0; k < 8; ++k) sum *= sum;
  return sum;
}

double natural_log(double a) {
  // frexp is exact: a = m × 2^e with m in [0.5, 1).
  int e = 0;
  double m = std::frexp(a, &e);
  if (m < 0.70710678118654752) {
    m *= 2;
    --e;
  }
  // ln(m) = 2 atanh(z), z = (m − 1) / (m + 1), |z| < 0.172.
  const double z = (m - 1) / (m + 1);
  const double z2 = z * z;
  double term = z;
  double sum = 0;
  for (int k = 1; k < 40; k += 2) {
    sum += term / k;
    term *= z2;
  }
  return e * 0.69314718055994531 + 2 * sum;
}
