// The fixed-point weights that resample one axis: for each output sample,
// the first input sample it takes and a weight for each of the same number
// of samples from there. Integer weights that sum to exactly 1 << 14, so
// that the pixel arithmetic is integer and its bytes the same everywhere.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int weight_bits = 14;

enum class resample_filter { lanczos3, mitchell };

struct axis_taps {
  std::uint32_t taps = 0;             // weights an output sample
  std::vector<std::uint32_t> start;   // the first input sample of each
  std::vector<std::int32_t> weights;  // `taps` an output sample, in order
};

// The taps of output samples `first` to `first + count - 1` of an axis of
// `in` samples (at least 1) scaled to `scaled` (at least 1), each sample
// centred on its pixel. Samples past the input's edges are left out and
// the rest weighed up to the whole. Weights that cannot be held raise
// std::bad_alloc.
axis_taps plan_axis(std::uint32_t in, std::uint64_t scaled, std::uint64_t first,
                    std::uint32_t count, resample_filter filter);
