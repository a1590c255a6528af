#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <thread>
#include <vector>

#include "filter/palette/nearest_color.h"
#include "tests/support/seeded_numbers.h"

TEST(NearestColor, TheGridGivesWhatAScanGives) {
  struct row {
    const char* name;
    std::vector<working_color> palette;
  };
  // A tight cluster and one far colour: the cells far from the cluster have
  // too many candidates and are scanned whole.
  std::vector<working_color> clustered = random_colors(400, 7, 300);
  clustered.push_back({working_top, working_top, working_top});
  // Repeated colours: ties go to the lowest index.
  std::vector<working_color> repeated = random_colors(20, 9);
  repeated.insert(repeated.end(), repeated.begin(), repeated.end());
  const row table[] = {{"17 colours", random_colors(17, 1)},
                       {"300 colours", random_colors(300, 2)},
                       {"3000 colours", random_colors(3000, 3)},
                       {"clustered", clustered},
                       {"repeated", repeated}};
  for (const row& t : table) {
    SCOPED_TRACE(t.name);
    nearest_search search = make_nearest_search(t.palette);
    lcg random{42};
    for (int i = 0; i < 4000; ++i) {
      // Points anywhere, and on cell edges and the space's corners.
      std::int32_t p[3];
      for (std::int32_t& v : p) {
        v = i % 4 == 0 ? static_cast<std::int32_t>(random.next(33) * 512 - random.next(2))
                       : static_cast<std::int32_t>(random.next(working_top + 1));
        v = std::clamp(v, 0, working_top);
      }
      ASSERT_EQ(nearest_color(search, p[0], p[1], p[2]),
                nearest_color_scan(search, p[0], p[1], p[2]))
          << p[0] << " " << p[1] << " " << p[2];
    }
  }
}

TEST(NearestColor, ThreadsSearchingOneGridGetTheScansAnswers) {
  // Every thread searches the same points in its own order, so that cells
  // are claimed, filled and found being filled by each other.
  struct row {
    const char* name;
    std::vector<working_color> palette;
  };
  const row table[] = {{"40 colours", random_colors(40, 4)},
                       {"3000 colours", random_colors(3000, 5)}};
  for (const row& t : table) {
    SCOPED_TRACE(t.name);
    const nearest_search search = make_nearest_search(t.palette);
    std::vector<std::array<std::int32_t, 3>> points(3001);  // a prime: each order visits all
    lcg random{11};
    for (auto& p : points) {
      for (std::int32_t& v : p) v = static_cast<std::int32_t>(random.next(working_top + 1));
    }
    constexpr int threads = 4;
    std::vector<std::vector<std::uint32_t>> found(threads,
                                                  std::vector<std::uint32_t>(points.size()));
    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w) {
      workers.emplace_back([&, w] {
        for (std::size_t k = 0; k < points.size(); ++k) {
          const std::size_t i = (k * (2 * w + 1) + static_cast<std::size_t>(w) * 977) % points.size();
          found[w][i] = nearest_color(search, points[i][0], points[i][1], points[i][2]);
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
    for (std::size_t i = 0; i < points.size(); ++i) {
      const std::uint32_t scan = nearest_color_scan(search, points[i][0], points[i][1], points[i][2]);
      for (int w = 0; w < threads; ++w) ASSERT_EQ(found[w][i], scan) << "thread " << w << " point " << i;
    }
  }
}
