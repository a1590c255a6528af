#include "filter/numeric/portable_math.h"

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
