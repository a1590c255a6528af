// Building a palette dither's plan, and the lists of its lattice points.
#include "filter/palette/palette_plan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

#include "filter/color/linear_light.h"
#include "filter/color/luminance.h"
#include "filter/matrix/threshold_matrix.h"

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

}  // namespace

palette_plan plan_palette(std::uint32_t cols, std::uint32_t maxval,
                          const dither_palette& palette, bool linear) {
  palette_plan plan;
  plan.matrix = plan_thresholds(cols, maxval);
  auto built = std::make_shared<palette_tables>();
  palette_tables& tables = *built;
  tables.slots = std::min(matrix_cells, most_slots);
  tables.list_shift = std::countr_zero(matrix_cells) - std::countr_zero(tables.slots);
  tables.input_working = working_levels(maxval, linear);
  // The lattice's levels lie evenly in the input's samples, where steps
  // look alike from black to white.
  tables.lattice_levels = std::min<std::uint32_t>(lattice_levels, maxval + 1);
  const std::uint64_t steps = tables.lattice_levels - 1;
  // The top sample lies at the top of the last cell, so that every
  // pixel's cell has corners above it.
  for (std::uint64_t v = 0; v < maxval; ++v) {
    tables.level_below.push_back(static_cast<std::uint8_t>(v * steps / maxval));
    tables.above_level.push_back(static_cast<std::uint32_t>(v * steps % maxval));
  }
  tables.level_below.push_back(static_cast<std::uint8_t>(steps - 1));
  tables.above_level.push_back(maxval);
  // Each level's colour is that of its place, k / steps of the range,
  // which falls between samples when the steps do not divide the maxval.
  for (std::uint64_t k = 0; k <= steps; ++k) {
    const double encoded = static_cast<double>(k) / static_cast<double>(steps);
    const double light = srgb_to_linear(encoded);
    tables.lattice_light.push_back(light);
    tables.lattice_working.push_back(static_cast<std::int32_t>(
        std::floor((linear ? light : encoded) * working_top + 0.5)));
  }
  // Between the levels on either side: how much the encoded sample moves
  // for a move in the working value.
  for (std::uint64_t k = 0; k <= steps; ++k) {
    const std::size_t low = k == 0 ? 0 : k - 1, high = k == steps ? steps : k + 1;
    const double moved =
        static_cast<double>(tables.lattice_working[high] - tables.lattice_working[low]) / working_top;
    const double encoded = static_cast<double>(high - low) / static_cast<double>(steps);
    tables.lattice_slope.push_back(moved > 0 ? encoded / moved : 1.0);
  }

  const std::vector<std::int32_t> palette_working = working_levels(palette.maxval, linear);
  for (const rgb_pixel& c : palette.colors) {
    tables.palette.push_back(
        {palette_working[c.red], palette_working[c.green], palette_working[c.blue]});
  }
  tables.search = make_nearest_search(tables.palette);
  {
    const std::vector<double> palette_light = linear_levels(palette.maxval);
    for (std::size_t i = 0; i < palette.colors.size(); ++i) {
      const rgb_pixel& c = palette.colors[i];
      const working_color& w = tables.palette[i];
      tables.mixed.push_back(
          {{w.red / double{working_top}, w.green / double{working_top}, w.blue / double{working_top}},
           lab_of_light(palette_light[c.red], palette_light[c.green], palette_light[c.blue])});
    }
  }
  // Palette colours as input samples, where they are exactly some.
  tables.exact_samples.assign(std::size_t{maxval} + 1, 0);
  for (std::size_t i = 0; i < palette.colors.size(); ++i) {
    const rgb_pixel& c = palette.colors[i];
    const auto at_input = [&](std::uint32_t s, std::uint32_t& v) {
      const std::uint64_t scaled = std::uint64_t{s} * maxval;
      v = static_cast<std::uint32_t>(scaled / palette.maxval);
      return scaled % palette.maxval == 0;
    };
    rgb_pixel p;
    if (at_input(c.red, p.red) && at_input(c.green, p.green) && at_input(c.blue, p.blue)) {
      tables.exact.emplace(color_key(p), static_cast<std::uint16_t>(i));
      tables.exact_samples[p.red] |= 1;
      tables.exact_samples[p.green] |= 2;
      tables.exact_samples[p.blue] |= 4;
    }
  }

  // Luminance order, on the working values (linear light with `linear`).
  std::vector<std::uint16_t> order(tables.palette.size());
  std::iota(order.begin(), order.end(), 0);
  const auto luminance = [&](std::uint16_t i) {
    const working_color& c = tables.palette[i];
    return luma_order_key(c.red, c.green, c.blue);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::uint16_t a, std::uint16_t b) {
    return luminance(a) < luminance(b);
  });
  tables.by_rank = order;
  tables.luminance_rank.resize(order.size());
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    tables.luminance_rank[order[rank]] = static_cast<std::uint32_t>(rank);
  }

  if (tables.slots > 1) {
    const std::size_t points = std::size_t{tables.lattice_levels} * tables.lattice_levels * tables.lattice_levels;
    const std::size_t sides = tables.lattice_levels - 1;
    const std::size_t cell_bytes = tables.palette.size() <= 256 ? sizeof(palette_cell<std::uint8_t>)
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
  plan.tables = std::move(built);
  return plan;
}

palette_plan worker_plan(const palette_plan& first) { return first; }

mix_list lattice_list(const palette_tables& tables, std::uint32_t red, std::uint32_t green,
                      std::uint32_t blue) {
  const std::uint32_t level[3] = {red, green, blue};
  mix_goal goal;
  for (int ch = 0; ch < 3; ++ch) {
    goal.color.unit[ch] = tables.lattice_working[level[ch]] / double{working_top};
    goal.slope[ch] = tables.lattice_slope[level[ch]];
  }
  goal.color.lab =
      lab_of_light(tables.lattice_light[red], tables.lattice_light[green], tables.lattice_light[blue]);
  if (tables.palette.size() <= largest_mixed_palette) {
    return mix_ranks(tables.mixed, tables.luminance_rank, {}, goal, tables.slots);
  }
  // The colours that nearest-colour choices with accumulated error pick.
  // The error is not clamped to the working space: a colour that needs a
  // far palette colour would then gather error without ever reaching it.
  const working_color at{tables.lattice_working[red], tables.lattice_working[green],
                         tables.lattice_working[blue]};
  std::int32_t error[3] = {0, 0, 0};
  std::uint16_t picked[most_slots];
  std::size_t count = 0;
  for (std::uint32_t k = 0; k < most_slots; ++k) {
    const std::uint32_t index =
        nearest_color(tables.search, at.red + error[0], at.green + error[1], at.blue + error[2]);
    const working_color& chosen = tables.palette[index];
    error[0] += at.red - chosen.red;
    error[1] += at.green - chosen.green;
    error[2] += at.blue - chosen.blue;
    if (std::find(picked, picked + count, index) == picked + count) {
      picked[count++] = static_cast<std::uint16_t>(index);
    }
  }
  return mix_ranks(tables.mixed, tables.luminance_rank, std::span(picked, count), goal, tables.slots);
}
