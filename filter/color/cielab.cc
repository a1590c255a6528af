/*
 * Converts linear-light sRGB to CIELAB through XYZ with the shared matrix, dividing X and Z by the
 * D65 white; lab_f takes its root from cube_root of portable_math, not std::cbrt.
 */
#include "filter/color/cielab.h"

#include "filter/numeric/portable_math.h"

namespace {

double lab_f(double t) {
  return t > 216.0 / 24389 ? cube_root(t) : (24389.0 / 27 * t + 16) / 116;
}

}  // namespace

lab_color lab_of_light(double red, double green, double blue) {
  const auto row = [&](const double (&m)[3]) { return m[0] * red + m[1] * green + m[2] * blue; };
  const double x = row(xyz_of_light[0]);
  const double y = row(xyz_of_light[1]);
  const double z = row(xyz_of_light[2]);
  const double fx = lab_f(x / 0.95047), fy = lab_f(y), fz = lab_f(z / 1.08883);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}
