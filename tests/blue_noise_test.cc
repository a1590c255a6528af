// Blue-noise matrices: every value once, the same on every platform, and
// a spectrum without low frequencies or peaks.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "filter/matrix/blue_noise.h"
#include "filter/dither.h"
#include "tests/support/reference_dither.h"
#include "tests/test_support.h"

namespace {

struct spectrum_figures {
  double low_share;  // mean power within 2 cycles of zero, over the mean
  double peak;       // the largest bin, over the mean
};

// The power spectrum of the side × side tile, mean removed, as figures
// relative to the mean power of the non-zero frequencies.
spectrum_figures spectrum(const std::vector<std::uint32_t>& cells, int side) {
  double mean = 0;
  for (std::uint32_t v : cells) mean += v;
  mean /= static_cast<double>(cells.size());
  // Rows first, then columns: a separable transform.
  std::vector<std::complex<double>> rows(cells.size());
  const double turn = 2 * std::acos(-1.0) / side;
  for (int y = 0; y < side; ++y) {
    for (int u = 0; u < side; ++u) {
      std::complex<double> sum = 0;
      for (int x = 0; x < side; ++x) {
        sum += (cells[static_cast<std::size_t>(y) * side + x] - mean) *
               std::polar(1.0, -turn * u * x);
      }
      rows[static_cast<std::size_t>(y) * side + u] = sum;
    }
  }
  std::vector<double> power(cells.size());
  for (int u = 0; u < side; ++u) {
    for (int v = 0; v < side; ++v) {
      std::complex<double> sum = 0;
      for (int y = 0; y < side; ++y) {
        sum += rows[static_cast<std::size_t>(y) * side + u] * std::polar(1.0, -turn * v * y);
      }
      power[static_cast<std::size_t>(v) * side + u] = std::norm(sum);
    }
  }
  double total = 0, low = 0, peak = 0;
  int low_bins = 0;
  for (int v = 0; v < side; ++v) {
    for (int u = 0; u < side; ++u) {
      if (u == 0 && v == 0) continue;
      const double p = power[static_cast<std::size_t>(v) * side + u];
      total += p;
      peak = std::max(peak, p);
      const int fu = u <= side / 2 ? u : u - side;
      const int fv = v <= side / 2 ? v : v - side;
      if (fu * fu + fv * fv <= 4) {
        low += p;
        ++low_bins;
      }
    }
  }
  const double bin_mean = total / (static_cast<double>(cells.size()) - 1);
  return {low / low_bins / bin_mean, peak / bin_mean};
}

}  // namespace

TEST(BlueNoise, EveryValueOnceForEveryPower) {
  for (std::uint32_t power = 1; power <= 7; ++power) {
    const std::vector<std::uint32_t> cells = blue_noise_matrix(power);
    ASSERT_EQ(cells.size(), std::size_t{1} << (2 * power));
    std::vector<bool> seen(cells.size(), false);
    for (std::uint32_t v : cells) {
      ASSERT_LT(v, cells.size());
      ASSERT_FALSE(seen[v]) << "power " << power << " value " << v;
      seen[v] = true;
    }
  }
}

// Integer energies and a fixed seed: these hashes hold on 32-bit and
// 64-bit builds alike.
TEST(BlueNoise, TheSameMatrixOnEveryPlatform) {
  const std::uint64_t expected[] = {0x42aaa3a090751365ull, 0xfc9a82d207871b33ull,
                                    0x7851317c97a60191ull, 0x813ae383d934fbf7ull,
                                    0xb2af6019d042aebbull, 0xef001cc9a8768873ull};
  for (std::uint32_t power = 1; power <= 6; ++power) {
    std::uint64_t hash = 1469598103934665603ull;
    for (std::uint32_t v : blue_noise_matrix(power)) hash = (hash ^ v) * 1099511628211ull;
    EXPECT_EQ(hash, expected[power - 1]) << "power " << power;
  }
}

TEST(BlueNoise, NoLowFrequenciesAndNoPeaks) {
  const spectrum_figures blue = spectrum(blue_noise_matrix(6), 64);
  EXPECT_LE(blue.low_share, 0.15);
  EXPECT_LE(blue.peak, 25.0);
  // The ordered matrix, for contrast, puts its power in a few peaks.
  std::vector<std::uint32_t> bayer;
  for (std::uint32_t y = 0; y < 64; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) bayer.push_back(reference_threshold(6, y, x));
  }
  EXPECT_GT(spectrum(bayer, 64).peak, 1000.0);
}

TEST(BlueNoise, TheMatrixStateHoldsItAndThePowerIsChecked) {
  debug_flag = false;
  color_cube cube;
  prepare_dither(3, 2, 2, 2, 1, cube, matrix_kind::blue_noise);
  const std::vector<std::uint32_t> cells = blue_noise_matrix(3);
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) EXPECT_EQ(threshold_matrix[y][x], cells[y * 8 + x]);
  }
  for (std::uint32_t power : {0u, 9u, 16u, 4294967295u}) {
    EXPECT_EQ(report_of([&] { prepare_dither(power, 2, 2, 2, 1, cube, matrix_kind::blue_noise); }),
              "cubedither: the blue-noise matrix power " +
                  std::to_string(static_cast<std::int32_t>(power)) +
                  " is out of range: it must be 1 to 8");
  }
}
