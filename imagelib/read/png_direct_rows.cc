#include "imagelib/read/png_direct_rows.h"

#include <algorithm>
#include <new>

#include "imagelib/memory_policy.h"

namespace {

// Pixels of `Samples` samples from a row as the file holds it: grey or
// RGB, then alpha; 16-bit samples most significant byte first.
template <std::size_t Samples, bool Sixteen>
void convert_samples(const unsigned char* from, std::span<rgb_pixel> out, std::span<std::uint32_t> alpha) {
  constexpr std::size_t step = Samples * (Sixteen ? 2 : 1);
  const auto sample = [](const unsigned char* p, std::size_t k) -> std::uint32_t {
    if constexpr (Sixteen) {
      return std::uint32_t{p[2 * k]} << 8 | p[2 * k + 1];
    } else {
      return p[k];
    }
  };
  for (std::size_t i = 0; i < out.size(); ++i, from += step) {
    if constexpr (Samples >= 3) {
      out[i] = {sample(from, 0), sample(from, 1), sample(from, 2)};
    } else {
      const std::uint32_t grey = sample(from, 0);
      out[i] = {grey, grey, grey};
    }
    if constexpr (Samples == 2 || Samples == 4) alpha[i] = sample(from, Samples - 1);
  }
}

}  // namespace

// A pixel is at most 8 bytes and a side at most
// memory_policy::png_largest_side (2^24) pixels: a row's bytes fit in any
// size_t.
png_direct_rows::png_direct_rows(input_buffer& in, std::uint32_t first_length, std::uint32_t cols,
                                 std::uint32_t rows, std::size_t samples, bool sixteen)
    : data(in, first_length, std::size_t{cols} * samples * (sixteen ? 2 : 1), samples * (sixteen ? 2 : 1), rows),
      samples(samples), sixteen(sixteen), rows(rows) {}

void png_direct_rows::inflate_on_second_thread() {
  if (stages || line != nullptr) return;
  const std::size_t stride = data.row_bytes() + 1;
  const std::size_t slots = std::min<std::size_t>(memory_policy::png_stage_ring_bytes / stride, rows);
  if (slots < memory_policy::png_stage_least_rows) return;
  try {
    stages = std::make_unique<png_staged_rows>(data, data.row_bytes(), samples * (sixteen ? 2 : 1), rows, slots);
  } catch (const std::bad_alloc&) {
    // Without the ring the rows are read as on one thread.
    return;
  }
  if (!stages->running()) stages.reset();
}

void png_direct_rows::convert(std::uint32_t col, std::span<rgb_pixel> out, std::span<std::uint32_t> alpha) const {
  const std::size_t pixel_bytes = samples * (sixteen ? 2 : 1);
  const unsigned char* from = line + std::size_t{col} * pixel_bytes;
  switch (samples * (sixteen ? 10 : 1)) {
    case 1: convert_samples<1, false>(from, out, alpha); break;
    case 2: convert_samples<2, false>(from, out, alpha); break;
    case 3: convert_samples<3, false>(from, out, alpha); break;
    case 4: convert_samples<4, false>(from, out, alpha); break;
    case 10: convert_samples<1, true>(from, out, alpha); break;
    case 20: convert_samples<2, true>(from, out, alpha); break;
    case 30: convert_samples<3, true>(from, out, alpha); break;
    default: convert_samples<4, true>(from, out, alpha); break;
  }
}
