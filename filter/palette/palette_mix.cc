#include "filter/palette/palette_mix.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::size_t candidates = 16;
// What a miss of the whole encoded range costs, against squared CIELAB
// distances over 100²; chosen by measurement (from 5 to 20 the photos'
// error is the same, below 5 flat fields drift from their colour).
constexpr double miss_cost = 10.0;
constexpr int most_pivots = 64;

double distance2(const lab_color& p, const lab_color& q) {
  const double dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
  return dl * dl + da * da + db * db;
}

// The programme in a dense tableau of 4 rows (red, green, blue, sum of
// weights) over the candidates' weights, a surplus and a shortfall a
// channel, and one artificial variable that starts the sum row.
struct tableau {
  static constexpr std::size_t most_columns = candidates + 7;
  std::size_t columns = 0;  // then the right-hand side
  double cell[4][most_columns + 1] = {};
  double cost[most_columns] = {};
  std::size_t basis[4] = {};

  double& rhs(int row) { return cell[row][columns]; }
};

// The primal simplex method, entering the column of most negative reduced
// cost (the lowest on ties), leaving by the least ratio (the lowest row on
// ties), until none is negative or most_pivots have been made. The
// reduced costs are kept as a fifth row, pivoted with the others.
void solve(tableau& t) {
  double reduced[tableau::most_columns];
  for (std::size_t j = 0; j < t.columns; ++j) {
    reduced[j] = t.cost[j];
    for (int k = 0; k < 4; ++k) reduced[j] -= t.cost[t.basis[k]] * t.cell[k][j];
  }
  for (int pivot = 0; pivot < most_pivots; ++pivot) {
    std::size_t enter = t.columns;
    double best = -1e-12;
    for (std::size_t j = 0; j < t.columns; ++j) {
      if (reduced[j] < best) {
        best = reduced[j];
        enter = j;
      }
    }
    if (enter == t.columns) return;
    int leave = -1;
    double least = 0;
    for (int k = 0; k < 4; ++k) {
      if (t.cell[k][enter] > 1e-12) {
        const double ratio = t.rhs(k) / t.cell[k][enter];
        if (leave < 0 || ratio < least) {
          least = ratio;
          leave = k;
        }
      }
    }
    if (leave < 0) return;  // unbounded: cannot happen with these costs
    double* row = t.cell[leave];
    const double divisor = row[enter];
    for (std::size_t j = 0; j <= t.columns; ++j) row[j] /= divisor;
    for (int k = 0; k < 4; ++k) {
      const double factor = t.cell[k][enter];
      if (k == leave || factor == 0) continue;
      for (std::size_t j = 0; j <= t.columns; ++j) t.cell[k][j] -= factor * row[j];
    }
    const double factor = reduced[enter];
    for (std::size_t j = 0; j < t.columns; ++j) reduced[j] -= factor * row[j];
    t.basis[leave] = enter;
  }
}

}  // namespace

mix_list mix_ranks(std::span<const mix_color> palette, std::span<const std::uint32_t> rank,
                   std::span<const std::uint16_t> offered, const mix_goal& goal,
                   std::uint32_t slots) {
  // The nearest candidates in CIELAB, ties to the lowest index, kept in
  // order as they come.
  std::pair<double, std::uint32_t> near[candidates];
  std::size_t kept = 0;
  const std::size_t count = offered.empty() ? palette.size() : offered.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t index = offered.empty() ? static_cast<std::uint32_t>(i) : offered[i];
    const std::pair<double, std::uint32_t> d{distance2(palette[index].lab, goal.color.lab) / 10000,
                                             index};
    if (kept == candidates && !(d < near[kept - 1])) continue;
    std::size_t at = kept < candidates ? kept++ : kept - 1;
    for (; at > 0 && d < near[at - 1]; --at) near[at] = near[at - 1];
    near[at] = d;
  }

  tableau t;
  t.columns = kept + 7;
  for (std::size_t j = 0; j < kept; ++j) {
    const mix_color& c = palette[near[j].second];
    for (int k = 0; k < 3; ++k) t.cell[k][j] = c.unit[k];
    t.cell[3][j] = 1;
    t.cost[j] = near[j].first;
  }
  for (int k = 0; k < 3; ++k) {
    t.cell[k][kept + 2 * k] = 1;       // the mean falls short of the goal
    t.cell[k][kept + 2 * k + 1] = -1;  // the mean passes it
    t.cost[kept + 2 * k] = t.cost[kept + 2 * k + 1] = miss_cost * goal.slope[k];
    t.rhs(k) = goal.color.unit[k];
    t.basis[k] = kept + 2 * k;
  }
  t.cell[3][kept + 6] = 1;
  t.cost[kept + 6] = 1e6;
  t.rhs(3) = 1;
  t.basis[3] = kept + 6;
  solve(t);

  std::uint32_t chosen[4];
  double weight[4];
  int mixed = 0;
  for (int k = 0; k < 4; ++k) {
    if (t.basis[k] < kept && t.rhs(k) > 0) {
      chosen[mixed] = rank[near[t.basis[k]].second];
      weight[mixed] = t.rhs(k);
      ++mixed;
    }
  }
  if (mixed == 0) {  // only when the pivots ran out: the nearest alone
    chosen[0] = rank[near[0].second];
    weight[0] = 1;
    mixed = 1;
  }
  for (int i = 1; i < mixed; ++i) {
    for (int j = i; j > 0 && chosen[j - 1] > chosen[j]; --j) {
      std::swap(chosen[j - 1], chosen[j]);
      std::swap(weight[j - 1], weight[j]);
    }
  }
  // The weights to whole entries, by largest remainders (ties to the
  // darker colour); colours left with none are dropped.
  double total = 0;
  for (int i = 0; i < mixed; ++i) total += weight[i];
  std::uint32_t entries[4];
  double remainder[4];
  std::uint32_t given = 0;
  for (int i = 0; i < mixed; ++i) {
    const double share = weight[i] / total * slots;
    entries[i] = std::min(static_cast<std::uint32_t>(share), slots);
    remainder[i] = share - entries[i];
    given += entries[i];
  }
  while (given < slots) {
    int most = 0;
    for (int i = 1; i < mixed; ++i) {
      if (remainder[i] > remainder[most]) most = i;
    }
    ++entries[most];
    remainder[most] = -1;
    ++given;
  }
  mix_list list;
  int runs = 0;
  std::uint32_t end = 0;
  for (int i = 0; i < mixed; ++i) {
    if (entries[i] == 0) continue;
    end += entries[i];
    list.rank[runs] = static_cast<std::uint16_t>(chosen[i]);
    if (runs < 3) list.end[runs] = static_cast<std::uint8_t>(end);
    ++runs;
  }
  for (int run = runs; run < 4; ++run) {
    list.rank[run] = list.rank[runs - 1];
    if (run - 1 < 3) list.end[run - 1] = static_cast<std::uint8_t>(slots);
  }
  return list;
}
