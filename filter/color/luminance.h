// The filter's two weightings of luminance, which differ on purpose:
//  - the gray dither places a colour's light among the light of its greys,
//    so it weighs linear light by the luminance of the sRGB (Rec. 709)
//    primaries;
//  - the palette dither needs only an order of its colours from dark to
//    light, on their working values, in integers so that ties stay ties:
//    Rec. 601's luma. Every list and every pixel's choice follows that
//    order, so weighing it otherwise would change the output of palettes
//    whose colours the two weightings order differently.
#pragma once

#include <cstdint>

// Rec. 709 weights of linear red and blue in a colour's luminance; green
// takes the rest, so that the shares of a grey sum to its level exactly.
inline constexpr double luminance_red_weight = 0.2126;
inline constexpr double luminance_blue_weight = 0.0722;

// The key of a palette's order from dark to light: 1000 times the Rec. 601
// luma of three working values, exact.
inline std::int64_t luma_order_key(std::int32_t red, std::int32_t green, std::int32_t blue) {
  return std::int64_t{299} * red + std::int64_t{587} * green + std::int64_t{114} * blue;
}
