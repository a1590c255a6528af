// A palette dither's list for one goal colour: at most four palette
// colours, in the proportions that give the goal's colour in the working
// space with the least spread as the eye sees it. A small linear programme
// chooses them: among the 16 candidates nearest to the goal in CIELAB,
// weights that sum to one, whose mean is the goal, at the least sum of
// weight times squared CIELAB distance to the goal. A mean that misses the
// goal costs in proportion to the miss in encoded samples, so that a goal
// outside the colours' reach gets the nearest mix, not a far colour that
// pulls the mean back (such colours show as specks).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "filter/color/cielab.h"

// Palettes up to this size offer every colour as a candidate; larger ones
// offer what nearest-colour choices with accumulated error pick.
inline constexpr std::size_t largest_mixed_palette = 256;

// A colour to mix, or the goal: its working values over working_top, and
// its CIELAB.
struct mix_color {
  double unit[3] = {0, 0, 0};
  lab_color lab;
};

// The goal also gives, for each channel, how much its encoded sample (0
// to 1) changes for a change of one in `unit`: what a miss there costs.
struct mix_goal {
  mix_color color;
  double slope[3] = {1, 1, 1};
};

// A list of `slots` entries (1 to 64) as runs of one colour each, by
// ascending luminance rank: run j holds the entries from end[j − 1] (0 for
// the first) to end[j], the last to `slots`. Runs not used repeat the last
// rank, and end at `slots`.
struct mix_list {
  std::uint16_t rank[4];
  std::uint8_t end[3];
};

// The list of `goal` over `candidates` (indexes into `palette`, at least
// one, or every colour when empty), `rank` giving each colour's luminance
// rank.
mix_list mix_ranks(std::span<const mix_color> palette, std::span<const std::uint32_t> rank,
                   std::span<const std::uint16_t> candidates, const mix_goal& goal,
                   std::uint32_t slots);
