#include <gtest/gtest.h>

#include "imagelib/vorlix.h"

TEST(Lcm, MultipleOfThreeOrTheLimit) {
  struct row {
    std::uint32_t x, y, z, limit, expected;
  };
  const row table[] = {
      {4, 8, 4, 255, 8},                      // the default shades
      {1, 1, 1, 255, 1},                      // two shades everywhere
      {2, 3, 5, 255, 30},
      {6, 10, 15, 255, 30},
      {255, 255, 255, 255, 255},
      {16, 17, 1, 255, 255},                  // 272 exceeds the limit
      {0, 8, 4, 255, 255},                    // a count of 1
      {4, 0, 4, 255, 255},
      {4, 8, 0, 255, 255},
      {4294967295u, 8, 4, 255, 255},          // a count of 0
      {4294967295u, 4294967295u, 4294967295u, 255, 255},
      {65536, 65536, 3, 255, 255},            // partial multiple past the limit
      {4294967295u, 4294967294u, 1, 4294967295u, 4294967295u},
      {65536, 65537, 1, 4294967295u, 4294967295u},
  };
  for (const row& r : table) {
    EXPECT_EQ(pm_lcm(r.x, r.y, r.z, r.limit), r.expected)
        << r.x << " " << r.y << " " << r.z << " " << r.limit;
  }
}
