#include "filter/palette/palette_dither.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <numeric>

#include "filter/color/linear_light.h"
#include "filter/color/luminance.h"
#include "filter/matrix/threshold_matrix.h"
#include "imagelib/memory_policy.h"

namespace {

constexpr std::uint32_t most_slots = 64;

// Working values of samples 0 to maxval: the sample scaled to 0 to
// working_top, or its linear light scaled so.
std::vector<std::int32_t> working_levels(std::uint32_t maxval, bool linear) {
  std::vector<std::int32_t> levels(std::size_t{maxval} + 1);
  if (linear) {
    const std::vector<double> light = linear_levels(maxval);
    for (std::size_t v = 0; v < levels.size(); ++v) {
      levels[v] = static_cast<std::int32_t>(std::floor(light[v] * working_top + 0.5));
    }
  } else {
    for (std::uint64_t v = 0; v <= maxval; ++v) {
      levels[v] =
          static_cast<std::int32_t>((2 * v * working_top + maxval) / (2 * std::uint64_t{maxval}));
    }
  }
  return levels;
}


enum : std::uint8_t { empty_list = 0, making_list = 1, made_list = 2 };

// Claims an entry of state `state` for making: false when it is made
// (`made`) or another worker is making it.
bool claim(std::uint8_t& state, bool& made) {
  std::atomic_ref<std::uint8_t> entry(state);
  std::uint8_t seen = entry.load(std::memory_order_acquire);
  made = seen == made_list;
  return seen == empty_list &&
         entry.compare_exchange_strong(seen, making_list, std::memory_order_acquire);
}

void publish(std::uint8_t& state) {
  std::atomic_ref<std::uint8_t>(state).store(made_list, std::memory_order_release);
}

// The list of lattice point (red, green, blue): the shared one, made first
// when no one has.
mix_list point_list(palette_plan& plan, std::uint32_t red, std::uint32_t green,
                    std::uint32_t blue) {
  const std::uint32_t levels = plan.lattice_levels;
  palette_point& point = plan.lists->points[(red * levels + green) * levels + blue];
  bool made = false;
  if (claim(point.state, made)) {
    point.list = lattice_list(plan, red, green, blue);
    publish(point.state);
    return point.list;
  }
  return made ? point.list : lattice_list(plan, red, green, blue);
}

template <class Rank>
void fill_cell(palette_plan& plan, std::uint32_t red, std::uint32_t green, std::uint32_t blue,
               palette_cell<Rank>& cell) {
  for (std::uint32_t c = 8; c-- > 0;) {  // corner 0, whose state is the cell's, last
    const mix_list list = point_list(plan, red + (c >> 2), green + (c >> 1 & 1), blue + (c & 1));
    for (int r = 0; r < 4; ++r) cell.corner[c].rank[r] = static_cast<Rank>(list.rank[r]);
    for (int e = 0; e < 3; ++e) cell.corner[c].end[e] = list.end[e];
  }
}

// The cell whose lowest corner is (red, green, blue), `key` its number:
// the shared one, filled first when no one has; while another worker
// fills it, filled as `own`.
template <class Rank>
const palette_cell<Rank>& cell_of(palette_plan& plan, palette_cell<Rank>* cells,
                                  std::uint32_t key, std::uint32_t red, std::uint32_t green,
                                  std::uint32_t blue, palette_cell<Rank>& own) {
  palette_cell<Rank>& cell = cells[key];
  if (std::atomic_ref<std::uint8_t>(cell.corner[0].state).load(std::memory_order_acquire) ==
      made_list) [[likely]] {
    return cell;
  }
  bool made = false;
  if (claim(cell.corner[0].state, made)) {
    fill_cell(plan, red, green, blue, cell);
    publish(cell.corner[0].state);
    return cell;
  }
  if (made) return cell;
  fill_cell(plan, red, green, blue, own);
  return own;
}

// The tetrahedra of a lattice cell, by which of the pixel's fractions
// above its levels are less than which: (f0 < f1) + 2 (f1 < f2) + 4 (f0 <
// f2). Each gives the channels from the largest fraction to the least;
// the two orders that cannot be are given as any.
constexpr int tetrahedron[8][3] = {{0, 1, 2}, {1, 0, 2}, {0, 2, 1}, {0, 1, 2},
                                   {0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// The rank at entry `at` of a list.
template <class List>
inline std::uint32_t rank_at(const List& list, std::uint32_t at) {
  const int run = (at >= list.end[0]) + (at >= list.end[1]) + (at >= list.end[2]);
  return list.rank[run];
}

// The entries of a list of `slots` of rank at most `rank`.
template <class List>
inline std::uint32_t entries_to(const List& list, std::uint32_t rank, std::uint32_t slots) {
  const int runs = (list.rank[0] <= rank) + (list.rank[1] <= rank) + (list.rank[2] <= rank) +
                   (list.rank[3] <= rank);
  return runs == 0 ? 0 : runs == 4 ? slots : list.end[runs - 1];
}

// Of lists weighed by `weight` (summing to `whole`), the least rank among
// the `count` ascending `candidate`s at which the mixture's share of
// entries reaches the threshold's, (2 × threshold + 1) / (2 × cells).
template <class List>
std::uint32_t mixture_rank(const List* const* list, const std::uint32_t* weight, int lists,
                           std::uint32_t whole, std::uint32_t slots, std::uint32_t threshold,
                           const std::uint32_t* candidate, int count) {
  const std::uint64_t needed = (2 * std::uint64_t{threshold} + 1) * whole * slots;
  for (int c = 0; c + 1 < count; ++c) {
    std::uint64_t share = 0;
    for (int l = 0; l < lists; ++l) {
      share += std::uint64_t{weight[l]} * entries_to(*list[l], candidate[c], slots);
    }
    if (2 * std::uint64_t{matrix_cells} * share >= needed) return candidate[c];
  }
  return candidate[count - 1];
}

template <class Index>
void dither_nearest(palette_plan& plan, std::span<const rgb_pixel> in, Index* out) {
  const std::int32_t* w = plan.input_working.data();
  for (std::size_t i = 0; i < in.size(); ++i) {
    out[i] = static_cast<Index>(
        nearest_color(plan.search, w[in[i].red], w[in[i].green], w[in[i].blue]));
  }
}

template <class Index>
void dither_any(palette_plan& plan, std::uint32_t row, std::uint32_t first_col,
                std::span<const rgb_pixel> in, Index* out) {
  if (plan.slots == 1) {
    dither_nearest(plan, in, out);
    return;
  }
  const std::uint32_t* thresholds = threshold_matrix[row & plan.matrix.mask];
  const std::uint32_t mask = plan.matrix.mask;
  const int list_shift = plan.list_shift;
  const std::uint32_t slots = plan.slots;
  const std::uint32_t whole = plan.matrix.maxval;
  const std::uint8_t* below = plan.level_below.data();
  const std::uint32_t* above = plan.above_level.data();
  const std::uint32_t sides = plan.lattice_levels - 1;  // cells a side
  const std::uint8_t* exact_samples = plan.exact_samples.data();
  const std::uint16_t* by_rank = plan.by_rank.data();
  std::uint32_t x = (plan.matrix.cols - 1 - first_col) & mask;
  auto* cells = static_cast<palette_cell<Index>*>(plan.lists->cells);
  palette_cell<Index> own;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const rgb_pixel& p = in[i];
    const std::uint32_t threshold = thresholds[x];
    x = (x - 1) & mask;
    // A pixel that is a palette colour stays that colour.
    if ((exact_samples[p.red] & 1) & (exact_samples[p.green] >> 1) & (exact_samples[p.blue] >> 2)) {
      const auto exact = plan.exact.find(color_key(p));
      if (exact != plan.exact.end()) {
        out[i] = static_cast<Index>(exact->second);
        continue;
      }
    }
    const std::uint32_t f[3] = {above[p.red], above[p.green], above[p.blue]};
    // The tetrahedron: from the cell's lowest corner, one step along each
    // channel in turn, the farthest above its level first. Each corner
    // weighs what the step after it leaves.
    const int* order =
        tetrahedron[(f[0] < f[1]) + 2 * (f[1] < f[2]) + 4 * (f[0] < f[2])];
    const std::uint32_t red = below[p.red], green = below[p.green], blue = below[p.blue];
    const palette_cell<Index>& cell =
        cell_of(plan, cells, (red * sides + green) * sides + blue, red, green, blue, own);
    int corner[4];
    corner[0] = 0;
    corner[1] = 4 >> order[0];
    corner[2] = corner[1] | 4 >> order[1];
    corner[3] = 7;
    const std::uint32_t at = threshold >> list_shift;
    const cell_list<Index>* list[4];
    std::uint32_t candidate[4];
    for (int c = 0; c < 4; ++c) {
      list[c] = &cell.corner[corner[c]];
      candidate[c] = rank_at(*list[c], at);
    }
    if (((candidate[0] ^ candidate[1]) | (candidate[0] ^ candidate[2]) |
         (candidate[0] ^ candidate[3])) == 0) {
      out[i] = static_cast<Index>(by_rank[candidate[0]]);
      continue;
    }
    const std::uint32_t weight[4] = {whole - f[order[0]], f[order[0]] - f[order[1]],
                                     f[order[1]] - f[order[2]], f[order[2]]};
    // Mostly two ranks, the least and the greatest; else every distinct
    // one, ascending.
    std::uint32_t low = candidate[0], high = candidate[0];
    for (int c = 1; c < 4; ++c) {
      low = candidate[c] < low ? candidate[c] : low;
      high = candidate[c] > high ? candidate[c] : high;
    }
    int count = 2;
    for (int c = 0; c < 4; ++c) count += candidate[c] != low && candidate[c] != high;
    if (count == 2) {
      candidate[0] = low;
      candidate[1] = high;
    } else {
      count = 0;
      for (int c = 0; c < 4; ++c) {
        const std::uint32_t rank = candidate[c];
        int j = 0;
        while (j < count && candidate[j] < rank) ++j;
        if (j < count && candidate[j] == rank) continue;
        for (int m = count; m > j; --m) candidate[m] = candidate[m - 1];
        candidate[j] = rank;
        ++count;
      }
    }
    out[i] = static_cast<Index>(
        by_rank[mixture_rank(list, weight, 4, whole, slots, threshold, candidate, count)]);
  }
}

}  // namespace

palette_plan plan_palette(std::uint32_t cols, std::uint32_t maxval,
                          const dither_palette& palette, bool linear) {
  palette_plan plan;
  plan.matrix = plan_thresholds(cols, maxval);
  plan.slots = std::min(matrix_cells, most_slots);
  plan.list_shift = std::countr_zero(matrix_cells) - std::countr_zero(plan.slots);
  plan.input_working = working_levels(maxval, linear);
  // The lattice's levels lie evenly in the input's samples, where steps
  // look alike from black to white.
  plan.lattice_levels = std::min<std::uint32_t>(lattice_levels, maxval + 1);
  const std::uint64_t steps = plan.lattice_levels - 1;
  // The top sample lies at the top of the last cell, so that every
  // pixel's cell has corners above it.
  for (std::uint64_t v = 0; v < maxval; ++v) {
    plan.level_below.push_back(static_cast<std::uint8_t>(v * steps / maxval));
    plan.above_level.push_back(static_cast<std::uint32_t>(v * steps % maxval));
  }
  plan.level_below.push_back(static_cast<std::uint8_t>(steps - 1));
  plan.above_level.push_back(maxval);
  // Each level's colour is that of its place, k / steps of the range,
  // which falls between samples when the steps do not divide the maxval.
  for (std::uint64_t k = 0; k <= steps; ++k) {
    const double encoded = static_cast<double>(k) / static_cast<double>(steps);
    const double light = srgb_to_linear(encoded);
    plan.lattice_light.push_back(light);
    plan.lattice_working.push_back(static_cast<std::int32_t>(
        std::floor((linear ? light : encoded) * working_top + 0.5)));
  }
  // Between the levels on either side: how much the encoded sample moves
  // for a move in the working value.
  for (std::uint64_t k = 0; k <= steps; ++k) {
    const std::size_t low = k == 0 ? 0 : k - 1, high = k == steps ? steps : k + 1;
    const double moved =
        static_cast<double>(plan.lattice_working[high] - plan.lattice_working[low]) / working_top;
    const double encoded = static_cast<double>(high - low) / static_cast<double>(steps);
    plan.lattice_slope.push_back(moved > 0 ? encoded / moved : 1.0);
  }

  const std::vector<std::int32_t> palette_working = working_levels(palette.maxval, linear);
  for (const rgb_pixel& c : palette.colors) {
    plan.palette.push_back(
        {palette_working[c.red], palette_working[c.green], palette_working[c.blue]});
  }
  plan.search = make_nearest_search(plan.palette);
  {
    const std::vector<double> palette_light = linear_levels(palette.maxval);
    for (std::size_t i = 0; i < palette.colors.size(); ++i) {
      const rgb_pixel& c = palette.colors[i];
      const working_color& w = plan.palette[i];
      plan.mixed.push_back(
          {{w.red / double{working_top}, w.green / double{working_top}, w.blue / double{working_top}},
           lab_of_light(palette_light[c.red], palette_light[c.green], palette_light[c.blue])});
    }
  }
  // Palette colours as input samples, where they are exactly some.
  plan.exact_samples.assign(std::size_t{maxval} + 1, 0);
  for (std::size_t i = 0; i < palette.colors.size(); ++i) {
    const rgb_pixel& c = palette.colors[i];
    const auto at_input = [&](std::uint32_t s, std::uint32_t& v) {
      const std::uint64_t scaled = std::uint64_t{s} * maxval;
      v = static_cast<std::uint32_t>(scaled / palette.maxval);
      return scaled % palette.maxval == 0;
    };
    rgb_pixel p;
    if (at_input(c.red, p.red) && at_input(c.green, p.green) && at_input(c.blue, p.blue)) {
      plan.exact.emplace(color_key(p), static_cast<std::uint16_t>(i));
      plan.exact_samples[p.red] |= 1;
      plan.exact_samples[p.green] |= 2;
      plan.exact_samples[p.blue] |= 4;
    }
  }

  // Luminance order, on the working values (linear light with `linear`).
  std::vector<std::uint16_t> order(plan.palette.size());
  std::iota(order.begin(), order.end(), 0);
  const auto luminance = [&](std::uint16_t i) {
    const working_color& c = plan.palette[i];
    return luma_order_key(c.red, c.green, c.blue);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::uint16_t a, std::uint16_t b) {
    return luminance(a) < luminance(b);
  });
  plan.by_rank = order;
  plan.luminance_rank.resize(order.size());
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    plan.luminance_rank[order[rank]] = static_cast<std::uint32_t>(rank);
  }

  if (plan.slots > 1) {
    const std::size_t points = std::size_t{plan.lattice_levels} * plan.lattice_levels * plan.lattice_levels;
    const std::size_t sides = plan.lattice_levels - 1;
    const std::size_t cell_bytes = plan.palette.size() <= 256 ? sizeof(palette_cell<std::uint8_t>)
                                                              : sizeof(palette_cell<std::uint16_t>);
    auto lists = std::make_shared<palette_lists>();
    // Zero is the empty state: the tables' pages are touched only as
    // their lists are made.
    lists->point_block = allocate_zeroed_block(points * sizeof(palette_point));
    lists->cell_block = allocate_zeroed_block(sides * sides * sides * cell_bytes);
    lists->points = static_cast<palette_point*>(lists->point_block.get());
    lists->cells = lists->cell_block.get();
    plan.out_of_memory = !lists->point_block || !lists->cell_block;
    plan.lists = std::move(lists);
  }
  return plan;
}

palette_plan worker_plan(const palette_plan& first) { return first; }

mix_list lattice_list(palette_plan& plan, std::uint32_t red, std::uint32_t green,
                      std::uint32_t blue) {
  const std::uint32_t level[3] = {red, green, blue};
  mix_goal goal;
  for (int ch = 0; ch < 3; ++ch) {
    goal.color.unit[ch] = plan.lattice_working[level[ch]] / double{working_top};
    goal.slope[ch] = plan.lattice_slope[level[ch]];
  }
  goal.color.lab =
      lab_of_light(plan.lattice_light[red], plan.lattice_light[green], plan.lattice_light[blue]);
  if (plan.palette.size() <= largest_mixed_palette) {
    return mix_ranks(plan.mixed, plan.luminance_rank, {}, goal, plan.slots);
  }
  // The colours that nearest-colour choices with accumulated error pick.
  // The error is not clamped to the working space: a colour that needs a
  // far palette colour would then gather error without ever reaching it.
  const working_color at{plan.lattice_working[red], plan.lattice_working[green],
                         plan.lattice_working[blue]};
  std::int32_t error[3] = {0, 0, 0};
  std::uint16_t picked[most_slots];
  std::size_t count = 0;
  for (std::uint32_t k = 0; k < most_slots; ++k) {
    const std::uint32_t index =
        nearest_color(plan.search, at.red + error[0], at.green + error[1], at.blue + error[2]);
    const working_color& chosen = plan.palette[index];
    error[0] += at.red - chosen.red;
    error[1] += at.green - chosen.green;
    error[2] += at.blue - chosen.blue;
    if (std::find(picked, picked + count, index) == picked + count) {
      picked[count++] = static_cast<std::uint16_t>(index);
    }
  }
  return mix_ranks(plan.mixed, plan.luminance_rank, std::span(picked, count), goal, plan.slots);
}

void palette_dither_row(palette_plan& plan, std::uint32_t row, std::uint32_t first_col,
                        std::span<const rgb_pixel> in, std::span<std::uint8_t> out) {
  dither_any(plan, row, first_col, in, out.data());
}

void palette_dither_row(palette_plan& plan, std::uint32_t row, std::uint32_t first_col,
                        std::span<const rgb_pixel> in, std::span<std::uint16_t> out) {
  dither_any(plan, row, first_col, in, out.data());
}
