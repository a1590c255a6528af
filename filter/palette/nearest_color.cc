#include "filter/palette/nearest_color.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

#include "imagelib/memory_policy.h"

namespace {

constexpr std::size_t scanned_whole = 16;  // palettes up to this size get no grid
constexpr int cell_bits = memory_policy::color_grid_cell_bits;  // 32 cells a side over 0 to 16383
constexpr std::uint32_t cells_a_side = (working_top + 1) >> cell_bits;
constexpr std::size_t grid_cells = std::size_t{cells_a_side} * cells_a_side * cells_a_side;
// A cell's state: one of these marks, or where its candidates start.
constexpr std::uint32_t unfilled = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t filling = unfilled - 1;
constexpr std::uint32_t scan_all = unfilled - 2;
// More than this: the cell is scanned whole.
constexpr std::size_t most_candidates = memory_policy::color_grid_most_candidates;
static_assert(grid_cells * most_candidates < scan_all, "every start is below the marks");

}  // namespace

// Each cell's state is read and written atomically; a cell's count and
// candidates are written before its state gives their start. The pool has
// room for every cell's most candidates, so that each filling takes its
// own part of it with one atomic addition; its pages are touched only as
// cells are filled. It comes from the heap in small pages, not as a
// mapped block in huge ones: it fills from its start, so only the pages
// its candidates reach are touched, where a huge page would back 2 MiB at
// its first write.
struct nearest_grid {
  std::vector<std::uint32_t> state;
  std::vector<std::uint8_t> count;
  std::unique_ptr<std::uint16_t[]> pool;
  std::atomic<std::size_t> pool_used{0};
};

nearest_search::nearest_search() = default;
nearest_search::nearest_search(nearest_search&&) noexcept = default;
nearest_search& nearest_search::operator=(nearest_search&&) noexcept = default;
nearest_search::~nearest_search() = default;

namespace {

std::int64_t square(std::int64_t v) { return v * v; }

std::uint32_t cell_of(std::int32_t red, std::int32_t green, std::int32_t blue) {
  return (static_cast<std::uint32_t>(red >> cell_bits) * cells_a_side +
          static_cast<std::uint32_t>(green >> cell_bits)) *
             cells_a_side +
         static_cast<std::uint32_t>(blue >> cell_bits);
}

// Fills a cell that this thread has claimed, and gives its state: a
// colour can be nearest to some point of the cell only if its least
// distance to the cell is within the greatest distance to the cell of the
// colour whose greatest distance is least.
std::uint32_t fill_cell(const nearest_search& search, nearest_grid& grid, std::uint32_t cell) {
  const std::int32_t low[3] = {
      static_cast<std::int32_t>(cell / (cells_a_side * cells_a_side)) << cell_bits,
      static_cast<std::int32_t>(cell / cells_a_side % cells_a_side) << cell_bits,
      static_cast<std::int32_t>(cell % cells_a_side) << cell_bits};
  const std::int32_t high[3] = {low[0] + (1 << cell_bits) - 1, low[1] + (1 << cell_bits) - 1,
                                low[2] + (1 << cell_bits) - 1};
  const std::vector<std::int32_t>* channels[3] = {&search.red, &search.green, &search.blue};
  const std::size_t count = search.red.size();
  std::int64_t bound = std::numeric_limits<std::int64_t>::max();
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t farthest = 0;
    for (int ch = 0; ch < 3; ++ch) {
      const std::int32_t v = (*channels[ch])[i];
      farthest += square(std::max(v - low[ch], high[ch] - v));
    }
    bound = std::min(bound, farthest);
  }
  std::uint16_t found[most_candidates];
  std::size_t found_count = 0;
  std::uint32_t state = scan_all;
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t nearest = 0;
    for (int ch = 0; ch < 3; ++ch) {
      const std::int32_t v = (*channels[ch])[i];
      nearest += square(v < low[ch] ? low[ch] - v : v > high[ch] ? v - high[ch] : 0);
    }
    if (nearest > bound) continue;
    if (found_count == most_candidates) {
      found_count = 0;
      break;
    }
    found[found_count++] = static_cast<std::uint16_t>(i);
  }
  if (found_count > 0) {
    const std::size_t first = grid.pool_used.fetch_add(found_count, std::memory_order_relaxed);
    std::copy(found, found + found_count, grid.pool.get() + first);
    grid.count[cell] = static_cast<std::uint8_t>(found_count);
    state = static_cast<std::uint32_t>(first);
  }
  std::atomic_ref<std::uint32_t>(grid.state[cell]).store(state, std::memory_order_release);
  return state;
}

// The nearest of `count` colours, the k-th of them index_of(k), taken in
// increasing index order so that ties go to the lowest. Squared distances
// within the working space fit 32 bits: 3 × 16383² < 2^31.
template <class IndexOf>
std::uint32_t nearest_among(const nearest_search& search, std::size_t count, IndexOf index_of,
                            std::int32_t red, std::int32_t green, std::int32_t blue) {
  std::int32_t best = std::numeric_limits<std::int32_t>::max();
  std::uint32_t index = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t i = index_of(k);
    const std::int32_t dr = search.red[i] - red, dg = search.green[i] - green,
                       db = search.blue[i] - blue;
    const std::int32_t distance = dr * dr + dg * dg + db * db;
    if (distance < best) {
      best = distance;
      index = i;
    }
  }
  return index;
}

std::uint32_t nearest_far(const nearest_search& search, std::int64_t red, std::int64_t green,
                          std::int64_t blue) {
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  std::uint32_t index = 0;
  for (std::size_t i = 0; i < search.red.size(); ++i) {
    const std::int64_t distance =
        square(search.red[i] - red) + square(search.green[i] - green) + square(search.blue[i] - blue);
    if (distance < best) {
      best = distance;
      index = static_cast<std::uint32_t>(i);
    }
  }
  return index;
}

}  // namespace

nearest_search make_nearest_search(std::span<const working_color> colors) {
  nearest_search search;
  for (const working_color& c : colors) {
    search.red.push_back(c.red);
    search.green.push_back(c.green);
    search.blue.push_back(c.blue);
  }
  if (colors.size() > scanned_whole) {
    auto grid = std::make_unique<nearest_grid>();
    grid->state.assign(grid_cells, unfilled);
    grid->count.assign(grid_cells, 0);
    const std::size_t room = grid_cells * std::min(colors.size(), most_candidates);
    grid->pool.reset(new (std::nothrow) std::uint16_t[room]);
    if (grid->pool) search.grid = std::move(grid);
  }
  return search;
}

std::uint32_t nearest_color_scan(const nearest_search& search, std::int32_t red,
                                 std::int32_t green, std::int32_t blue) {
  if (((red | green | blue) & ~working_top) != 0) return nearest_far(search, red, green, blue);
  return nearest_among(
      search, search.red.size(), [](std::size_t k) { return static_cast<std::uint32_t>(k); },
      red, green, blue);
}

std::uint32_t nearest_color(const nearest_search& search, std::int32_t red, std::int32_t green,
                            std::int32_t blue) {
  // Points outside the working space, which accumulated errors reach, are
  // beyond the grid and the 32-bit distances.
  if (((red | green | blue) & ~working_top) != 0) return nearest_far(search, red, green, blue);
  if (!search.grid) return nearest_color_scan(search, red, green, blue);
  nearest_grid& grid = *search.grid;
  const std::uint32_t cell = cell_of(red, green, blue);
  std::atomic_ref<std::uint32_t> state(grid.state[cell]);
  std::uint32_t first = state.load(std::memory_order_acquire);
  if (first == unfilled) [[unlikely]] {
    if (state.compare_exchange_strong(first, filling, std::memory_order_acquire)) {
      first = fill_cell(search, grid, cell);
    }
  }
  if (first == scan_all || first == filling) return nearest_color_scan(search, red, green, blue);
  // Candidates are in index order, so ties still go to the lowest index.
  const std::uint16_t* candidate = grid.pool.get() + first;
  return nearest_among(
      search, grid.count[cell], [&](std::size_t k) { return std::uint32_t{candidate[k]}; },
      red, green, blue);
}
