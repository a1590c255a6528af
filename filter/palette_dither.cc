#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <numeric>

#include "filter/linear_light.h"
#include "filter/palette.h"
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


std::size_t cache_entry(std::uint32_t key, int bits) {
  return static_cast<std::size_t>((key * 0x9E3779B1u) >> (32 - bits));
}

// A shared entry that a worker is filling.
constexpr std::uint32_t filling = UINT32_MAX;

// The shared cache, between workers: a sequence lock an entry. A writer
// marks the entry, writes the list, then its key; a reader that finds the
// key the same after reading the list has read it whole.

// Copies the list of `key` from the shared cache into `words`; false when
// the cache has none whole.
bool shared_list(palette_cache& shared, std::uint32_t key, std::uint64_t* words) {
  const std::size_t entry = cache_entry(key, shared.entry_bits);
  std::uint64_t* from = shared.lists + entry * shared.list_words;
  std::atomic_ref<std::uint32_t> mark(shared.keys[entry]);
  if (mark.load(std::memory_order_acquire) != key + 1) return false;
  for (std::size_t w = 0; w < shared.list_words; ++w) {
    words[w] = std::atomic_ref<std::uint64_t>(from[w]).load(std::memory_order_relaxed);
  }
  std::atomic_thread_fence(std::memory_order_acquire);
  return mark.load(std::memory_order_relaxed) == key + 1;
}

// Puts the list of `key` in the shared cache, unless another worker is
// writing its entry.
void share_list(palette_cache& shared, std::uint32_t key, const std::uint64_t* words) {
  const std::size_t entry = cache_entry(key, shared.entry_bits);
  std::uint64_t* to = shared.lists + entry * shared.list_words;
  std::atomic_ref<std::uint32_t> mark(shared.keys[entry]);
  std::uint32_t seen = mark.load(std::memory_order_relaxed);
  if (seen == filling || seen == key + 1 ||
      !mark.compare_exchange_strong(seen, filling, std::memory_order_acq_rel)) {
    return;
  }
  std::atomic_thread_fence(std::memory_order_release);
  for (std::size_t w = 0; w < shared.list_words; ++w) {
    std::atomic_ref<std::uint64_t>(to[w]).store(words[w], std::memory_order_relaxed);
  }
  mark.store(key + 1, std::memory_order_release);
}

// The list of lattice point `key`, of working colour `goal`, from the
// plan's cache; else from the shared cache of a worker's plan; else made,
// and kept in both.
template <class Index>
const Index* list_of(palette_plan& plan, std::uint32_t key, const working_color& goal) {
  palette_cache& own = plan.cache;
  const std::size_t entry = cache_entry(key, own.entry_bits);
  std::uint64_t* words = own.lists + entry * own.list_words;
  auto* list = reinterpret_cast<Index*>(words);
  if (own.keys[entry] == key + 1) return list;
  own.keys[entry] = key + 1;
  if (plan.shared != nullptr && shared_list(*plan.shared, key, words)) return list;
  std::uint16_t made[most_slots];
  palette_candidates(plan, goal, made);
  std::copy_n(made, plan.slots, list);
  if (plan.shared != nullptr) share_list(*plan.shared, key, words);
  return list;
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
  const std::uint8_t* level = plan.lattice_level.data();
  const std::uint32_t levels = plan.lattice_levels;
  const std::int32_t* working = plan.lattice_working.data();
  const std::uint8_t* exact_samples = plan.exact_samples.data();
  std::uint32_t x = (plan.matrix.cols - 1 - first_col) & mask;
  std::uint32_t last_key = UINT32_MAX;
  const Index* list = nullptr;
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
    const std::uint32_t kr = level[p.red];
    const std::uint32_t kg = level[p.green];
    const std::uint32_t kb = level[p.blue];
    const std::uint32_t key = (kr * levels + kg) * levels + kb;
    // Neighbours often share a lattice point.
    if (key != last_key) {
      list = list_of<Index>(plan, key, {working[kr], working[kg], working[kb]});
      last_key = key;
    }
    out[i] = list[threshold >> list_shift];
  }
}

}  // namespace

palette_cache::palette_cache(std::size_t entries, std::size_t slots, std::size_t index_bytes)
    : entry_bits(std::countr_zero(entries)),
      index_bytes(index_bytes),
      list_words((slots * index_bytes + 7) / 8) {
  const std::size_t key_bytes = entries * sizeof(std::uint32_t);
  block = allocate_block(key_bytes + entries * list_words * 8);
  if (!block) return;
  auto* bytes = static_cast<unsigned char*>(block.get());
  keys = reinterpret_cast<std::uint32_t*>(bytes);
  std::fill_n(keys, entries, 0u);
  lists = reinterpret_cast<std::uint64_t*>(bytes + key_bytes);
}

palette_plan plan_palette(std::uint32_t cols, std::uint32_t maxval,
                          const dither_palette& palette, bool linear) {
  palette_plan plan;
  plan.matrix = plan_thresholds(cols, maxval);
  plan.slots = std::min(matrix_cells, most_slots);
  plan.list_shift = std::countr_zero(matrix_cells) - std::countr_zero(plan.slots);
  plan.input_working = working_levels(maxval, linear);
  // The lattice's levels lie evenly in the input's samples, where steps
  // look alike from black to white; each sample goes to the nearest.
  plan.lattice_levels = std::min<std::uint32_t>(lattice_levels, maxval + 1);
  const std::uint64_t steps = plan.lattice_levels - 1;
  for (std::uint64_t v = 0; v <= maxval; ++v) {
    plan.lattice_level.push_back(static_cast<std::uint8_t>((2 * v * steps + maxval) / (2 * std::uint64_t{maxval})));
  }
  for (std::uint64_t k = 0; k <= steps; ++k) {
    const std::uint64_t sample = (2 * k * maxval + steps) / (2 * steps);
    plan.lattice_working.push_back(plan.input_working[sample]);
  }

  const std::vector<std::int32_t> palette_working = working_levels(palette.maxval, linear);
  for (const rgb_pixel& c : palette.colors) {
    plan.palette.push_back(
        {palette_working[c.red], palette_working[c.green], palette_working[c.blue]});
  }
  plan.search = make_nearest_search(plan.palette);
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
    return std::int64_t{299} * c.red + std::int64_t{587} * c.green + std::int64_t{114} * c.blue;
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
    plan.cache = palette_cache(memory_policy::palette_cache_entries, plan.slots,
                               plan.palette.size() <= 256 ? 1 : 2);
    plan.out_of_memory = !plan.cache.block;
  }
  return plan;
}

palette_plan worker_plan(palette_plan& first) {
  palette_plan plan = first;  // with an empty cache
  if (plan.slots > 1) {
    plan.cache = palette_cache(memory_policy::palette_worker_entries, plan.slots,
                               first.cache.index_bytes);
    plan.out_of_memory = !plan.cache.block;
    plan.shared = &first.cache;
  }
  return plan;
}

void palette_candidates(palette_plan& plan, const working_color& goal, std::uint16_t* list) {
  std::int32_t error[3] = {0, 0, 0};
  std::uint32_t ranks[most_slots];
  for (std::uint32_t k = 0; k < plan.slots; ++k) {
    // Not clamped to the working space: a colour that needs a far palette
    // colour would then gather error without ever reaching it.
    const std::uint32_t index = nearest_color(plan.search, goal.red + error[0],
                                              goal.green + error[1], goal.blue + error[2]);
    const working_color& chosen = plan.palette[index];
    error[0] += goal.red - chosen.red;
    error[1] += goal.green - chosen.green;
    error[2] += goal.blue - chosen.blue;
    ranks[k] = plan.luminance_rank[index];
  }
  // Few distinct ranks, mostly in runs: insertion sort.
  for (std::uint32_t k = 1; k < plan.slots; ++k) {
    const std::uint32_t rank = ranks[k];
    std::uint32_t j = k;
    for (; j > 0 && ranks[j - 1] > rank; --j) ranks[j] = ranks[j - 1];
    ranks[j] = rank;
  }
  for (std::uint32_t k = 0; k < plan.slots; ++k) list[k] = plan.by_rank[ranks[k]];
}

void palette_dither_row(palette_plan& plan, std::uint32_t row, std::uint32_t first_col,
                        std::span<const rgb_pixel> in, std::span<std::uint8_t> out) {
  dither_any(plan, row, first_col, in, out.data());
}

void palette_dither_row(palette_plan& plan, std::uint32_t row, std::uint32_t first_col,
                        std::span<const rgb_pixel> in, std::span<std::uint16_t> out) {
  dither_any(plan, row, first_col, in, out.data());
}
