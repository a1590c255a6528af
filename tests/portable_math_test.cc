// The portable roots and exponential: as near as the library's to rounding,
// and the same bits as this table on every platform (the table is what an
// x86-64 build gives; a build that rounds otherwise fails here first).
#include <gtest/gtest.h>

#include <cmath>

#include "filter/numeric/portable_math.h"

namespace {

double relative_error(double value, double reference) {
  return std::fabs(value / reference - 1);
}

}  // namespace

TEST(PortableMath, AgreesWithTheLibraryToRounding) {
  for (int i = 1; i <= 2000; ++i) {
    const double a = i / 2000.0;
    EXPECT_LE(relative_error(fifth_root(a, 1.0), std::pow(a, 0.2)), 5e-16) << a;
    EXPECT_LE(relative_error(cube_root(a), std::cbrt(a)), 1e-15) << a;
    EXPECT_LE(relative_error(cube_root(1 + a), std::cbrt(1 + a)), 1e-15) << 1 + a;
    // The eight squarings multiply the series' rounding by 256.
    const double t = a * 40;
    EXPECT_LE(relative_error(exp_negative(t), std::exp(-t)), 2e-13) << t;
  }
  EXPECT_EQ(exp_negative(0), 1.0);
  EXPECT_EQ(cube_root(1), 1.0);
  EXPECT_EQ(fifth_root(1, 1.0), 1.0);
}

TEST(PortableMath, AFallingSweepStartsFromTheRootBefore) {
  // linear_light's tables take each root as the guess for the next, lower
  // value: a guess from above converges as 1 does.
  double guess = 1.0;
  for (int i = 1000; i >= 1; --i) {
    const double a = i / 1000.0;
    guess = fifth_root(a, guess);
    EXPECT_LE(relative_error(guess, std::pow(a, 0.2)), 5e-16) << a;
  }
}

TEST(PortableMath, TheSameBitsOnEveryPlatform) {
  struct case_bits {
    double (*function)(double);
    double argument;
    double bits;
  };
  const case_bits cases[] = {
      {[](double a) { return fifth_root(a, 1.0); }, 0.0016, 0x1.1a91920aa33d6p-2},
      {[](double a) { return fifth_root(a, 1.0); }, 0.25, 0x1.8406003b2ae5dp-1},
      {[](double a) { return fifth_root(a, 1.0); }, 0.9, 0x1.f552ef248b71dp-1},
      {cube_root, 0.009, 0x1.aa004c7a5b759p-3},
      {cube_root, 0.5, 0x1.965fea53d6e3cp-1},
      {cube_root, 1.05, 0x1.04328d384b188p+0},
      {exp_negative, 1 / 4.5, 0x1.99fa40bc6c622p-1},  // the blue-noise kernel's first ring
      {exp_negative, 8, 0x1.5fc2104102753p-12},
      {exp_negative, 36, 0x1.0b6c3afdde06ap-52},
  };
  for (const case_bits& c : cases) {
    EXPECT_EQ(c.function(c.argument), c.bits) << std::hexfloat << c.argument;
  }
}

TEST(PortableMath, TheLogarithmOfGammasCurve) {
  // Near 1 the logarithm is near 0: its error is measured against it.
  for (int i = 1; i <= 4000; ++i) {
    const double a = i / 4000.0;
    EXPECT_LE(std::fabs(natural_log(a) - std::log(a)), 1e-15 * std::fmax(1.0, std::fabs(std::log(a)))) << a;
  }
  EXPECT_EQ(natural_log(1), 0.0);
  EXPECT_EQ(natural_log(0.5), -0x1.62e42fefa39efp-1);
  EXPECT_EQ(natural_log(1e-6), -0x1.ba18a998fffap+3);
  EXPECT_EQ(natural_log(0.75), -0x1.269621134db92p-2);
  EXPECT_EQ(natural_log(0x1.ff7ced916872bp-1), -0x1.064670d979b73p-10);
}
