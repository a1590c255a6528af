// CIELAB of linear light: the white point, black, mid grey and the cube
// root against the library's.
#include <gtest/gtest.h>

#include <cmath>

#include "filter/color/cielab.h"

TEST(LabOfLight, WhiteBlackAndMidGrey) {
  const lab_color white = lab_of_light(1, 1, 1);
  EXPECT_NEAR(white.l, 100, 0.01);
  EXPECT_NEAR(white.a, 0, 0.02);  // the matrix rounded to four places
  EXPECT_NEAR(white.b, 0, 0.02);
  EXPECT_NEAR(lab_of_light(0, 0, 0).l, 0, 1e-9);
  EXPECT_NEAR(lab_of_light(0.184187, 0.184187, 0.184187).l, 50, 0.01);
  // The own cube root agrees with the library's to rounding.
  for (const double y : {0.009, 0.05, 0.3, 0.77, 1.0}) {
    EXPECT_NEAR(lab_of_light(y, y, y).l, 116 * std::cbrt(y) - 16, 1e-9) << y;
  }
}
