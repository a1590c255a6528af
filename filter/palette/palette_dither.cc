// Dithering rows to a palette: each pixel mixes the lists of the lattice
// points around it, made as pixels first need them and shared by workers.
#include "filter/palette/palette_dither.h"

#include <atomic>
#include <cstddef>

#include "filter/matrix/threshold_matrix.h"

namespace {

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
mix_list point_list(const palette_plan& plan, std::uint32_t red, std::uint32_t green,
                    std::uint32_t blue) {
  const std::uint32_t levels = plan.tables->lattice_levels;
  palette_point& point = plan.lists->points[(red * levels + green) * levels + blue];
  bool made = false;
  if (claim(point.state, made)) {
    point.list = lattice_list(*plan.tables, red, green, blue);
    publish(point.state);
    return point.list;
  }
  return made ? point.list : lattice_list(*plan.tables, red, green, blue);
}

template <class Rank>
void fill_cell(const palette_plan& plan, std::uint32_t red, std::uint32_t green, std::uint32_t blue,
               palette_cell<Rank>& cell) {
  for (std::uint32_t c = 8; c-- > 0;) {  // corner 0, whose state is the cell's, last
    const mix_list list = point_list(plan, red + (c >> 2), green + (c >> 1 & 1), blue + (c & 1));
    for (int r = 0; r < 4; ++r) cell.corner[c].rank[r] = static_cast<Rank>(list.rank[r]);
    for (int e = 0; e < 3; ++e) cell.corner[c].end[e] = list.end[e];
  }
}

// Cell `key` of a lattice `sides` cells a side: the shared one, filled
// first when no one has; while another worker fills it, filled as `own`.
template <class Rank>
const palette_cell<Rank>& cell_of(const palette_plan& plan, palette_cell<Rank>* cells,
                                  std::uint32_t key, std::uint32_t sides, palette_cell<Rank>& own) {
  palette_cell<Rank>& cell = cells[key];
  if (std::atomic_ref<std::uint8_t>(cell.corner[0].state).load(std::memory_order_acquire) ==
      made_list) [[likely]] {
    return cell;
  }
  // Its lowest corner's levels.
  const std::uint32_t red = key / sides / sides, green = key / sides % sides, blue = key % sides;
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

// How many pixels ahead a pixel's lattice cell is asked for. Neighbours
// in a photo mostly lie in different cells, spread over a table of 16 MiB
// (24 with two-byte ranks) that the caches do not hold; asked for this far
// ahead, a cell has mostly arrived when its pixel reads it. Distances of 4
// to 16 measured alike; each pixel's key is taken once, when it is asked.
constexpr std::size_t cell_read_ahead = 8;
static_assert((cell_read_ahead & (cell_read_ahead - 1)) == 0, "a power of two");

// Asks for the cache lines of `cell` ahead of their reads, where the
// compiler can; elsewhere nothing.
template <class Rank>
inline void prefetch_cell(const palette_cell<Rank>& cell) {
#if defined(__GNUC__) || defined(__clang__)
  const char* first = reinterpret_cast<const char*>(&cell);
  __builtin_prefetch(first);
  if constexpr (sizeof(cell) > 64) __builtin_prefetch(first + sizeof(cell) - 1);
#else
  static_cast<void>(cell);
#endif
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
void dither_nearest(const palette_tables& tables, std::span<const rgb_pixel> in, Index* out) {
  const std::int32_t* w = tables.input_working.data();
  for (std::size_t i = 0; i < in.size(); ++i) {
    out[i] = static_cast<Index>(
        nearest_color(tables.search, w[in[i].red], w[in[i].green], w[in[i].blue]));
  }
}

template <class Index>
void dither_any(const palette_plan& plan, std::uint32_t row, std::uint32_t first_col,
                std::span<const rgb_pixel> in, Index* out) {
  const palette_tables& tables = *plan.tables;
  if (tables.slots == 1) {
    dither_nearest(tables, in, out);
    return;
  }
  const std::uint32_t* thresholds = threshold_matrix[row & plan.matrix.mask];
  const std::uint32_t mask = plan.matrix.mask;
  const int list_shift = tables.list_shift;
  const std::uint32_t slots = tables.slots;
  const std::uint32_t whole = plan.matrix.maxval;
  const std::uint8_t* below = tables.level_below.data();
  const std::uint32_t* above = tables.above_level.data();
  const std::uint32_t sides = tables.lattice_levels - 1;  // cells a side
  const std::uint8_t* exact_samples = tables.exact_samples.data();
  const std::uint16_t* by_rank = tables.by_rank.data();
  std::uint32_t x = (plan.matrix.cols - 1 - first_col) & mask;
  auto* cells = static_cast<palette_cell<Index>*>(plan.lists->cells);
  palette_cell<Index> own;
  const auto key_of = [&](const rgb_pixel& p) {
    return (std::uint32_t{below[p.red]} * sides + below[p.green]) * sides + below[p.blue];
  };
  // The cells of the next pixels, asked for as their keys are taken.
  std::uint32_t ahead[cell_read_ahead];
  const std::size_t n = in.size();
  for (std::size_t j = 0; j < cell_read_ahead && j < n; ++j) {
    ahead[j] = key_of(in[j]);
    prefetch_cell(cells[ahead[j]]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t key = ahead[i % cell_read_ahead];
    if (i + cell_read_ahead < n) {
      const std::uint32_t next = key_of(in[i + cell_read_ahead]);
      ahead[i % cell_read_ahead] = next;
      prefetch_cell(cells[next]);
    }
    const rgb_pixel& p = in[i];
    const std::uint32_t threshold = thresholds[x];
    x = (x - 1) & mask;
    // A pixel that is a palette colour stays that colour.
    if ((exact_samples[p.red] & 1) & (exact_samples[p.green] >> 1) & (exact_samples[p.blue] >> 2)) {
      const auto exact = tables.exact.find(color_key(p));
      if (exact != tables.exact.end()) {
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
    const palette_cell<Index>& cell = cell_of(plan, cells, key, sides, own);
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

void palette_dither_row(palette_plan& plan, std::uint32_t row, std::uint32_t first_col,
                        std::span<const rgb_pixel> in, std::span<std::uint8_t> out) {
  dither_any(plan, row, first_col, in, out.data());
}

void palette_dither_row(palette_plan& plan, std::uint32_t row, std::uint32_t first_col,
                        std::span<const rgb_pixel> in, std::span<std::uint16_t> out) {
  dither_any(plan, row, first_col, in, out.data());
}
