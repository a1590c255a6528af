#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "filter/palette/palette_mix.h"

namespace {

// A palette of linear-light colours, in the working space of linear light.
struct test_palette {
  std::vector<mix_color> colors;
  std::vector<std::uint32_t> rank;  // by index, as given: the order is the rank
};

test_palette make_palette(const std::vector<std::array<double, 3>>& light) {
  test_palette p;
  for (const auto& c : light) {
    p.colors.push_back({{c[0], c[1], c[2]}, lab_of_light(c[0], c[1], c[2])});
  }
  p.rank.resize(light.size());
  std::iota(p.rank.begin(), p.rank.end(), 0u);
  return p;
}

mix_goal goal_at(double red, double green, double blue) {
  mix_goal goal;
  goal.color = {{red, green, blue}, lab_of_light(red, green, blue)};
  return goal;
}

// The list's entries one by one, and checks of its form: runs ascending,
// ends rising to `slots`.
std::vector<std::uint32_t> entries(const mix_list& list, std::uint32_t slots) {
  std::vector<std::uint32_t> out;
  std::uint32_t start = 0;
  for (int run = 0; run < 4; ++run) {
    const std::uint32_t end = run < 3 ? list.end[run] : slots;
    EXPECT_LE(start, end);
    if (run > 0) {
      EXPECT_LE(list.rank[run - 1], list.rank[run]);
    }
    for (std::uint32_t e = start; e < end; ++e) out.push_back(list.rank[run]);
    start = end;
  }
  EXPECT_EQ(out.size(), slots);
  return out;
}

// The eight corners of the cube, then greys and a few mid colours.
const std::vector<std::array<double, 3>> spread = {
    {0, 0, 0},       {1, 0, 0},       {0, 1, 0},       {0, 0, 1},         {1, 1, 0},
    {1, 0, 1},       {0, 1, 1},       {1, 1, 1},       {0.2, 0.2, 0.2},   {0.5, 0.5, 0.5},
    {0.6, 0.2, 0.1}, {0.1, 0.4, 0.2}, {0.2, 0.3, 0.7}, {0.8, 0.7, 0.3},   {0.4, 0.1, 0.5},
    {0.05, 0.05, 0.1}};

}  // namespace

TEST(MixRanks, APaletteColourIsItsOwnList) {
  const test_palette p = make_palette(spread);
  for (std::uint32_t i = 0; i < spread.size(); ++i) {
    const mix_list list =
        mix_ranks(p.colors, p.rank, {}, goal_at(spread[i][0], spread[i][1], spread[i][2]), 64);
    EXPECT_EQ(entries(list, 64), std::vector<std::uint32_t>(64, i)) << i;
  }
}

TEST(MixRanks, GoalsInsideTheGamutAreMixedToTheirMeanFromAFewColours) {
  const test_palette p = make_palette(spread);
  std::uint64_t state = 17;
  const auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (const std::uint32_t slots : {4u, 16u, 64u}) {
    double worst = 0;
    for (int i = 0; i < 300; ++i) {
      const double goal[3] = {next(), next(), next()};
      const mix_list list = mix_ranks(p.colors, p.rank, {}, goal_at(goal[0], goal[1], goal[2]), slots);
      const std::vector<std::uint32_t> ranks = entries(list, slots);
      std::vector<std::uint32_t> distinct = ranks;
      distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
      EXPECT_LE(distinct.size(), 4u);
      for (int ch = 0; ch < 3; ++ch) {
        double mean = 0;
        for (const std::uint32_t r : ranks) mean += spread[r][ch];
        worst = std::max(worst, std::abs(mean / slots - goal[ch]));
      }
    }
    // Whole entries: within about an entry of the widest step between
    // colours (the whole range here).
    EXPECT_LE(worst, 1.0 / slots + 0.01) << slots;
    RecordProperty("worst_" + std::to_string(slots), std::to_string(worst));
  }
}

TEST(MixRanks, AGoalBeyondTheColoursTakesTheNearestInsteadOfAFarOne) {
  // Nothing is as red as the goal: the red is taken alone, not mixed with
  // the light grey that would pull the mean's red up and its green away.
  const test_palette p = make_palette({{0.02, 0.02, 0.02}, {0.6, 0.05, 0.05}, {0.8, 0.8, 0.8}});
  const mix_list list = mix_ranks(p.colors, p.rank, {}, goal_at(0.7, 0.02, 0.02), 64);
  EXPECT_EQ(entries(list, 64), std::vector<std::uint32_t>(64, 1));
}

TEST(MixRanks, OfferedCandidatesAreTheOnlyOnesUsed) {
  const test_palette p = make_palette(spread);
  const std::uint16_t offered[] = {0, 7, 9};  // black, white, mid grey
  const mix_list list = mix_ranks(p.colors, p.rank, offered, goal_at(0.6, 0.1, 0.1), 64);
  for (const std::uint32_t r : entries(list, 64)) {
    EXPECT_TRUE(r == 0 || r == 7 || r == 9) << r;
  }
}
