/*
 * Decodes sRGB samples to linear light, one value or whole tables. decode hands each fifth root
 * back through guess, so a table's next entry starts from the last root found.
 */
#include "filter/color/linear_light.h"

#include "filter/numeric/portable_math.h"

namespace {

// At or below 0.04045 the straight segment applies and guess is left as it was: 0.04045 gives
// about 0.00313.
double decode(double encoded, double& guess) {
  if (encoded <= 0.04045) return encoded / 12.92;
  const double y = (encoded + 0.055) / 1.055;
  const double y2 = y * y;
  // y^2.4 = y^2 × (y^2)^(1/5)
  guess = fifth_root(y2, guess);
  return y2 * guess;
}

}  // namespace

double srgb_to_linear(double encoded) {
  double guess = 1.0;
  return decode(encoded, guess);
}

std::vector<double> linear_levels(std::uint32_t maxval) {
  std::vector<double> levels(std::size_t{maxval} + 1);
  // From the top down, each root is a guess from above for the next.
  double guess = 1.0;
  for (std::uint32_t v = maxval + 1; v-- > 0;) {
    levels[v] = decode(static_cast<double>(v) / maxval, guess);
  }
  return levels;
}

std::vector<double> linear_midpoints(std::uint32_t maxval) {
  std::vector<double> midpoints(maxval);
  double guess = 1.0;
  for (std::uint32_t v = maxval; v-- > 0;) {
    midpoints[v] = decode((v + 0.5) / maxval, guess);
  }
  return midpoints;
}
