#include "filter/matrix/blue_noise.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "filter/numeric/portable_math.h"

namespace {

struct kernel_tap {
  int dy;
  int dx;
  std::int64_t weight;
};

// The Gaussian's taps on a torus of side `side`, each offset once, in whole
// units of 2^-20 (a tap that rounds to 0 is left out).
std::vector<kernel_tap> toroidal_kernel(int side) {
  const int reach = std::min(9, side / 2);
  std::vector<kernel_tap> taps;
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      // On an even side the offsets −side/2 and side/2 are one place.
      if ((side % 2 == 0 && dy == side / 2) || (side % 2 == 0 && dx == side / 2)) continue;
      const double r2 = static_cast<double>(dy * dy + dx * dx);
      const double g = exp_negative(r2 / (2 * blue_noise_sigma * blue_noise_sigma));
      const auto weight = static_cast<std::int64_t>(g * (1 << 20) + 0.5);
      if (weight > 0) taps.push_back({dy, dx, weight});
    }
  }
  return taps;
}

// The energy field of the pattern's set cells, with the extremes the
// method looks for: the tightest cluster (highest energy of a set cell)
// and the largest void (lowest energy of a clear cell), ties to the first
// cell. Each cell has a key for each search, its energy above its index,
// so that both searches are plain maxima and minima; the extremes are kept
// per run of `block` cells and per row, so that a change recomputes only
// the runs the kernel reaches.
class energy_field {
 public:
  explicit energy_field(int side)
      : side(side),
        block(std::min(side, 8)),
        taps(toroidal_kernel(side)),
        energy(static_cast<std::size_t>(side) * side, 0),
        set(static_cast<std::size_t>(side) * side, 0),
        cluster_key(energy.size()),
        void_key(energy.size()),
        run_cluster(energy.size() / block),
        run_void(energy.size() / block),
        row_cluster(side),
        row_void(side) {
    for (int cell = 0; cell < side * side; ++cell) rekey(cell);
    for (int run = 0; run < side * side / block; ++run) summarise_run(run);
    for (int y = 0; y < side; ++y) summarise_row(y);
  }

  bool is_set(int cell) const { return set[cell] != 0; }

  // Which searches the field keeps ready; a phase that makes one kind of
  // search only need not pay for the other.
  void keep(bool clusters, bool voids) {
    keep_clusters = clusters;
    keep_voids = voids;
    for (int run = 0; run < side * side / block; ++run) summarise_run(run);
    for (int y = 0; y < side; ++y) summarise_row(y);
  }

  void toggle(int cell) {
    set[cell] = !set[cell];
    // The side is a power of two: wrapping is a mask.
    const int mask = side - 1;
    const int cy = cell / side;
    const int cx = cell & mask;
    const std::int64_t sign = set[cell] ? 1 : -1;
    for (const kernel_tap& tap : taps) {
      const int target = ((cy + tap.dy) & mask) * side + ((cx + tap.dx) & mask);
      energy[target] += sign * tap.weight;
      rekey(target);
    }
    // The runs and rows the taps reach (on a small torus some twice).
    const int reach = std::min(9, side / 2);
    const int runs_per_row = side / block;
    const int runs = std::min(runs_per_row, (2 * reach) / block + 2);
    for (int dy = -reach; dy <= reach; ++dy) {
      const int y = (cy + dy) & mask;
      const int first = ((cx - reach) & mask) / block;
      for (int k = 0; k < runs; ++k) summarise_run(y * runs_per_row + (first + k) % runs_per_row);
      summarise_row(y);
    }
  }

  int tightest_cluster() const {
    const std::uint64_t best = *std::max_element(row_cluster.begin(), row_cluster.end());
    return 0xFFFF - static_cast<int>(best & 0xFFFF);
  }

  int largest_void() const {
    const std::uint64_t best = *std::min_element(row_void.begin(), row_void.end());
    return static_cast<int>(best & 0xFFFF);
  }

 private:
  // A clear cell is never a cluster (key 0) and a set one never a void
  // (the largest key). Energies stay below 2^40 and cells below 2^16.
  void rekey(int cell) {
    const auto e = static_cast<std::uint64_t>(energy[cell]) << 16;
    cluster_key[cell] = set[cell] ? e | static_cast<std::uint64_t>(0xFFFF - cell) : 0;
    void_key[cell] = set[cell] ? UINT64_MAX : e | static_cast<std::uint64_t>(cell);
  }

  void summarise_run(int run) {
    const std::size_t start = static_cast<std::size_t>(run) * block;
    if (keep_clusters) {
      run_cluster[run] = *std::max_element(&cluster_key[start], &cluster_key[start] + block);
    }
    if (keep_voids) {
      run_void[run] = *std::min_element(&void_key[start], &void_key[start] + block);
    }
  }

  void summarise_row(int y) {
    const std::size_t start = static_cast<std::size_t>(y) * (side / block);
    const std::size_t end = start + side / block;
    if (keep_clusters) {
      row_cluster[y] = *std::max_element(run_cluster.data() + start, run_cluster.data() + end);
    }
    if (keep_voids) row_void[y] = *std::min_element(run_void.data() + start, run_void.data() + end);
  }

  int side;
  int block;
  bool keep_clusters = true;
  bool keep_voids = true;
  std::vector<kernel_tap> taps;
  std::vector<std::int64_t> energy;
  std::vector<std::uint8_t> set;
  std::vector<std::uint64_t> cluster_key;
  std::vector<std::uint64_t> void_key;
  std::vector<std::uint64_t> run_cluster;
  std::vector<std::uint64_t> run_void;
  std::vector<std::uint64_t> row_cluster;
  std::vector<std::uint64_t> row_void;
};

}  // namespace

std::vector<std::uint32_t> blue_noise_matrix(std::uint32_t power) {
  const int side = 1 << power;
  const int cells = side * side;
  const int initial = std::max(1, cells / 10);

  // A fixed pseudo-random start of about a tenth of the cells.
  energy_field field(side);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int placed = 0; placed < initial;) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const int cell = static_cast<int>(state % static_cast<std::uint64_t>(cells));
    if (!field.is_set(cell)) {
      field.toggle(cell);
      ++placed;
    }
  }
  // Relax it: move the tightest cluster into the largest void until the
  // two are the same place.
  for (int step = 0; step < 16 * cells; ++step) {
    const int cluster = field.tightest_cluster();
    field.toggle(cluster);
    const int hole = field.largest_void();
    field.toggle(hole);
    if (hole == cluster) break;
  }

  std::vector<std::uint32_t> rank(static_cast<std::size_t>(cells));
  // Ranks below the start: take out the tightest clusters, last rank first.
  energy_field removing = field;
  removing.keep(true, false);
  for (int r = initial - 1; r >= 0; --r) {
    const int cluster = removing.tightest_cluster();
    removing.toggle(cluster);
    rank[static_cast<std::size_t>(cluster)] = static_cast<std::uint32_t>(r);
  }
  // Ranks from the start up: fill the largest voids. Past half the cells
  // this is also the tightest cluster of the clear cells, so one rule
  // serves to the end.
  field.keep(false, true);
  for (int r = initial; r < cells; ++r) {
    const int hole = field.largest_void();
    field.toggle(hole);
    rank[static_cast<std::size_t>(hole)] = static_cast<std::uint32_t>(r);
  }
  return rank;
}
