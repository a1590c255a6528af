/*
 * Tests pm_allocarray. Rows of one image lie back to back in a single block, and large blocks
 * start on a huge-page boundary unless the build takes plain blocks. Sizes too large to compute,
 * sizes too large to allocate, and element sizes it does not take are reported as one-line
 * messages.
 */
#include <gtest/gtest.h>

#include "imagelib/memory_policy.h"
#include "imagelib/vorlix.h"
#include "tests/test_support.h"

TEST(Allocarray, RowsFollowEachOtherInOneBlock) {
  image_rows image = pm_allocarray(5, 3, sizeof(rgb_pixel));
  ASSERT_EQ(image.rows.size(), 3u);
  // Each row starts 5 pixels, one row's width, after the one before it.
  EXPECT_EQ(image[1], image[0] + 5);
  EXPECT_EQ(image[2], image[0] + 10);
  image[2][4] = {1, 2, 3};  // the last pixel is writable
  EXPECT_EQ(image[2][4], (rgb_pixel{1, 2, 3}));
}

TEST(Allocarray, LargeBlocksAreHugePageAligned) {
#ifdef CUBEDITHER_PLAIN_BLOCKS
  GTEST_SKIP() << "sanitized builds take every block from malloc";
#endif
  image_rows image = pm_allocarray(1024, 1024, sizeof(rgb_pixel));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image[0]) % memory_policy::huge_page, 0u);
  image[1023][1023] = {7, 8, 9};
}

TEST(Allocarray, SizesThatCannotFitAreReported) {
  // The overflowing size depends on size_t's width. On 64-bit builds, 4294967295 squared times 12
  // bytes exceeds it. On 32-bit builds, 65536 squared is already 2^32.
  if (sizeof(std::size_t) == 8) {
    EXPECT_EQ(report_of([] { pm_allocarray(4294967295u, 4294967295u, 12); }),
              "cubedither: image of 4294967295 by 4294967295 pixels is too "
              "large to hold in memory");
  } else {
    EXPECT_EQ(report_of([] { pm_allocarray(65536, 65536, 12); }),
              "cubedither: image of 65536 by 65536 pixels is too large to "
              "hold in memory");
  }
  // Representable, but far beyond any machine's memory.
  if (sizeof(std::size_t) == 8) {
    EXPECT_EQ(report_of([] { pm_allocarray(4000000000u, 100000000u, 12); }),
              "cubedither: out of memory for an image of 4000000000 by "
              "100000000 pixels");
  }
  EXPECT_EQ(report_of([] { pm_allocarray(2, 2, 4); }),
            "cubedither: arrays of 4-byte elements are not supported");
}
