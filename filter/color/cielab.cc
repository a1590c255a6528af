#include "filter/color/cielab.h"

#include "filter/numeric/portable_math.h"

namespace {

double lab_f(double t) {
  return t > 216.0 / 24389 ? cube_root(t) : (24389.0 / 27 * t + 16) / 116;
}

}  // namespace

lab_color lab_of_light(double red, double green, double blue) {
  const double x = 0.4124 * red + 0.3576 * green + 0.1805 * blue;
  const double y = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
  const double z = 0.0193 * red + 0.1192 * green + 0.9505 * blue;
  const double fx = lab_f(x / 0.95047), fy = lab_f(y), fz = lab_f(z / 1.08883);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}
