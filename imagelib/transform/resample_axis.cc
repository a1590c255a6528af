/*
 * Builds the weights for one resampling axis. Each output sample's centre is mapped into input
 * coordinates, and the kernel, widened by the shrink ratio, is evaluated at the input samples it
 * covers inside the edges. Those values are normalised and rounded to integers that sum to exactly
 * 1 << weight_bits. Every output sample gets the same number of taps: a window beginning at its
 * `start` that always lies inside the input.
 */
#include "imagelib/transform/resample_axis.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "imagelib/checked.h"

#include "imagelib/transform/resample_math.h"

axis_taps plan_axis(std::uint32_t in, std::uint64_t scaled, std::uint64_t first,
                    std::uint32_t count, resample_filter filter) {
  const double support = filter == resample_filter::lanczos3 ? 3.0 : 2.0;
  const double ratio = static_cast<double>(in) / static_cast<double>(scaled);
  // Shrinking widens the kernel by the ratio, so that it averages.
  const double stretch = ratio > 1.0 ? ratio : 1.0;
  const double radius = support * stretch;
  axis_taps axis;
  // The count covers every sample within the radius on both sides plus one, but never more than
  // the input has, so `start` can always place a whole window inside it. Lanczos3 enlarging gives
  // radius 3 and 8 taps; halving gives radius 6 and 14 taps.
  axis.taps = static_cast<std::uint32_t>(
      std::min<double>(in, std::floor(2.0 * radius) + 2.0));
  if (!array_bytes(std::uint64_t{count} * axis.taps, sizeof(std::int32_t))) throw std::bad_alloc();
  axis.start.resize(count);
  axis.weights.assign(std::size_t{count} * axis.taps, 0);
  std::vector<double> w(axis.taps);
  for (std::uint32_t i = 0; i < count; ++i) {
    const double center = (static_cast<double>(first + i) + 0.5) * ratio - 0.5;
    const double lo_edge = std::ceil(center - radius);
    const double hi_edge = std::floor(center + radius);
    const auto lo = static_cast<std::int64_t>(std::max(lo_edge, 0.0));
    const auto hi = static_cast<std::int64_t>(std::min(hi_edge, in - 1.0));
    // Clamping to in - taps keeps the window inside the input. Every k in [lo, hi] still falls
    // within it, since at most taps - 1 samples lie under the kernel.
    const std::int64_t start =
        std::clamp<std::int64_t>(std::min<std::int64_t>(lo, hi), 0, std::int64_t{in} - axis.taps);
    std::fill(w.begin(), w.end(), 0.0);
    double sum = 0;
    for (std::int64_t k = lo; k <= hi; ++k) {
      const double x = (static_cast<double>(k) - center) / stretch;
      const double value = filter == resample_filter::lanczos3 ? lanczos3(x) : mitchell(x);
      w[static_cast<std::size_t>(k - start)] = value;
      sum += value;
    }
    std::int32_t* const out = &axis.weights[std::size_t{i} * axis.taps];
    if (sum == 0.0 || hi < lo) {
      // No input sample under the kernel (an edge far outside): the nearest.
      const std::int64_t nearest =
          std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(center + 0.5)), 0, in - 1);
      axis.start[i] = static_cast<std::uint32_t>(std::min<std::int64_t>(nearest, std::int64_t{in} - axis.taps));
      out[nearest - axis.start[i]] = 1 << weight_bits;
      continue;
    }
    axis.start[i] = static_cast<std::uint32_t>(start);
    std::int32_t total = 0;
    std::uint32_t largest = 0;
    for (std::uint32_t k = 0; k < axis.taps; ++k) {
      // Each weight is its share of the sum, so samples cut off at an edge are left out and the
      // remaining ones are weighed up to the whole.
      out[k] = static_cast<std::int32_t>(std::floor(w[k] / sum * (1 << weight_bits) + 0.5));
      total += out[k];
      if (out[k] > out[largest]) largest = k;
    }
    // What the rounding lost or gained goes to the largest weight.
    out[largest] += (1 << weight_bits) - total;
  }
  return axis;
}
