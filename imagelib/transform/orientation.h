// The eight ways a stored raster can stand to the picture it shows: EXIF's
// Orientation values 1 to 8, the turns and mirrors of a rectangle. Each is
// a turn of the stored image into the upright one; turns compose, and each
// has its inverse.
#pragma once

#include <cstdint>

struct orientation {
  // EXIF's value: 1 as stored, 2 mirrored left to right, 3 turned 180°,
  // 4 mirrored top to bottom, 5 mirrored about the main diagonal, 6 turned
  // 90° clockwise, 7 mirrored about the other diagonal, 8 turned 90°
  // counter-clockwise.
  std::uint8_t code = 1;

  friend constexpr bool operator==(orientation, orientation) = default;
};

inline constexpr orientation upright{1};

// Where the turned image's pixel comes from: with `swap`, the turned
// image's column x is the stored image's row and its row y the stored
// column; then `mirror_cols` counts the stored column from the right and
// `mirror_rows` the stored row from the bottom.
struct turn_map {
  bool swap;
  bool mirror_cols;
  bool mirror_rows;
};

constexpr turn_map map_of(orientation o) {
  constexpr turn_map maps[8] = {{false, false, false}, {false, true, false}, {false, true, true},
                                {false, false, true},  {true, false, false}, {true, false, true},
                                {true, true, true},    {true, true, false}};
  return maps[(o.code - 1u) & 7u];
}

// Whether the turn makes columns of the rows: the turned image is rows
// wide and cols high.
constexpr bool swaps_axes(orientation o) { return map_of(o).swap; }

namespace orientation_detail {

struct point {
  std::uint32_t x, y;
  friend constexpr bool operator==(point, point) = default;
};

// The stored pixel behind pixel `p` of the turned image, for a stored
// image of `cols` by `rows`.
constexpr point source_of(orientation o, std::uint32_t cols, std::uint32_t rows, point p) {
  const turn_map m = map_of(o);
  point s = m.swap ? point{p.y, p.x} : p;
  if (m.mirror_cols) s.x = cols - 1 - s.x;
  if (m.mirror_rows) s.y = rows - 1 - s.y;
  return s;
}

// Whether `c` maps every pixel of a 2 by 3 image as `first` then `second`
// do: the corners of a rectangle that is not square tell all eight apart.
constexpr bool same_as_both(orientation c, orientation first, orientation second) {
  constexpr std::uint32_t cols = 2, rows = 3;
  const bool swapped = swaps_axes(first);
  const std::uint32_t mid_cols = swapped ? rows : cols;
  const std::uint32_t mid_rows = swapped ? cols : rows;
  const bool out_swapped = swaps_axes(second) != swapped;
  const std::uint32_t out_cols = out_swapped ? rows : cols;
  const std::uint32_t out_rows = out_swapped ? cols : rows;
  for (std::uint32_t y = 0; y < out_rows; ++y) {
    for (std::uint32_t x = 0; x < out_cols; ++x) {
      const point mid = source_of(second, mid_cols, mid_rows, {x, y});
      if (source_of(first, cols, rows, mid) != source_of(c, cols, rows, {x, y})) return false;
    }
  }
  return swaps_axes(c) == out_swapped;
}

}  // namespace orientation_detail

// The turn by `first`, then by `second`.
constexpr orientation compose(orientation first, orientation second) {
  for (std::uint8_t code = 1; code <= 8; ++code) {
    if (orientation_detail::same_as_both(orientation{code}, first, second)) return orientation{code};
  }
  return upright;  // not reached: the eight are a group
}

// The turn that undoes `o`.
constexpr orientation inverse(orientation o) {
  for (std::uint8_t code = 1; code <= 8; ++code) {
    if (compose(o, orientation{code}) == upright) return orientation{code};
  }
  return upright;  // not reached
}

// A clockwise turn by `degrees`, 0, 90, 180 or 270 (others give upright).
constexpr orientation clockwise(std::uint32_t degrees) {
  switch (degrees) {
    case 90: return orientation{6};
    case 180: return orientation{3};
    case 270: return orientation{8};
    default: return upright;
  }
}
