/*
 * Resizes a raster in linear light with separable fixed-point filters. Each input row is read
 * whole from the stage below and decoded through a table to 16-bit linear values, premultiplied by
 * alpha when there is alpha. It is then resampled across into a ring of down.taps rows. Each
 * output row is the weighed sum of that ring, clipped and encoded back to sRGB codes out of 65535.
 * Output pixels the scaled image does not cover are the background, opaque. A row is made when its
 * first piece is read, and input rows are consumed strictly in order.
 */
#include "imagelib/transform/resampled_source.h"

#include <algorithm>
#include <new>

#include "imagelib/checked.h"
#include "imagelib/memory_policy.h"
#include "imagelib/read/over_white.h"
#include "imagelib/transform/resample_math.h"

namespace {

// The output indexes [first, end) of a side of `out` whose scaled index,
// from `offset` on, falls in [0, scaled).
void covered(std::int64_t offset, std::uint64_t scaled, std::uint32_t out, std::uint32_t& first,
             std::uint32_t& end) {
  // Example: offset -10, scaled 100 and out 120 give [10, 110), and the indexes outside are
  // padding. When nothing is covered, end equals first.
  const std::int64_t lo = std::clamp<std::int64_t>(-offset, 0, out);
  const std::int64_t hi = std::clamp<std::int64_t>(static_cast<std::int64_t>(scaled) - offset, 0, out);
  first = static_cast<std::uint32_t>(lo);
  end = static_cast<std::uint32_t>(std::max(lo, hi));
}

// A weighed sum rounded back to the samples' scale.
inline std::int32_t round_weighed(std::int32_t sum) {
  // Half is added before the shift, so halves round up: a sum of 3.5 × 2^14 becomes 4.
  return (sum + (1 << (weight_bits - 1))) >> weight_bits;
}

// One row across: each output sample the weighed sum of its taps. The
// sums fit in 32 bits: 65535 times at most 1.3 × 2^14 (the kernel's lobes).
template <unsigned Channels>
void resample_across(const axis_taps& axis, const std::uint16_t* in, std::int32_t* out,
                     std::size_t count) {
  const std::uint32_t taps = axis.taps;
  const std::int32_t* w = axis.weights.data();
  for (std::size_t i = 0; i < count; ++i, w += taps) {
    const std::uint16_t* p = in + std::size_t{axis.start[i]} * Channels;
    std::int32_t sum[Channels] = {};
    for (std::uint32_t k = 0; k < taps; ++k, p += Channels) {
      for (unsigned c = 0; c < Channels; ++c) sum[c] += w[k] * p[c];
    }
    // Back to 16 bits, over- and undershoot kept for the pass down.
    for (unsigned c = 0; c < Channels; ++c) out[i * Channels + c] = round_weighed(sum[c]);
  }
}

// A sum weighed by 2^14 as 16-bit linear light, clipped.
std::uint32_t linear16(std::int32_t sum) {
  return static_cast<std::uint32_t>(std::clamp<std::int32_t>(round_weighed(sum), 0, 65535));
}

}  // namespace

resampled_source::resampled_source(pixel_source& below, const resize_geometry& geometry,
                                   rgb_pixel background, resample_filter filter)
    : below(below),
      geometry(geometry),
      background(background),
      channels(below.has_alpha() ? 4 : 3),
      linear(linear_codes(below.maxval())),
      encode(srgb_codes16()) {
  covered(geometry.left, geometry.scaled_cols, geometry.out_cols, first_col, end_col);
  covered(geometry.top, geometry.scaled_rows, geometry.out_rows, first_row, end_row);
  // Each axis is planned from the scaled index of the first covered output, so tap entry i belongs
  // to output first_col + i (first_row + i down).
  across = plan_axis(below.cols(), geometry.scaled_cols,
                     static_cast<std::uint64_t>(geometry.left + first_col), end_col - first_col, filter);
  down = plan_axis(below.rows(), geometry.scaled_rows,
                   static_cast<std::uint64_t>(geometry.top + first_row), end_row - first_row, filter);
  // Sizes past the address space are memory that cannot be had.
  const std::uint64_t width64 = std::uint64_t{end_col - first_col} * channels;
  if (!array_bytes(width64 * down.taps, sizeof(std::int32_t)) ||
      !array_bytes(std::uint64_t{below.cols()} * channels, sizeof(std::uint16_t)) ||
      !array_bytes(geometry.out_cols, sizeof(rgb_pixel))) {
    throw std::bad_alloc();
  }
  const auto width = static_cast<std::size_t>(width64);
  in_row.resize(below.cols());
  if (channels == 4) in_alpha.resize(below.cols());
  in_linear.resize(std::size_t{below.cols()} * channels);
  // The ring keeps the across-resampled copies of input rows, one slot for each of the down.taps
  // rows an output row weighs.
  ring.resize(width * down.taps);
  sums.resize(width);
  out_row.resize(geometry.out_cols);
  out_alpha.resize(geometry.out_cols);
}

std::size_t resampled_source::segment_size() const {
  return std::min<std::size_t>(cols(), memory_policy::segment_pixels);
}

void resampled_source::take_input_row(bool needed) {
  const std::uint32_t in_cols = below.cols();
  if (channels == 4) {
    below.read({in_row.data(), in_cols}, {in_alpha.data(), in_cols});
  } else {
    below.read({in_row.data(), in_cols});
  }
  const std::uint32_t row = next_in_row++;
  // Rows before the first one an output row needs are still read, so the input advances, but they
  // cost no conversion or resampling.
  if (!needed) return;
  const std::uint16_t* lin = linear.data();
  std::uint16_t* p = in_linear.data();
  if (channels == 3) {
    for (const rgb_pixel& px : in_row) {
      *p++ = lin[px.red];
      *p++ = lin[px.green];
      *p++ = lin[px.blue];
    }
  } else {
    const std::uint64_t m = below.maxval();
    for (std::uint32_t i = 0; i < in_cols; ++i) {
      // Alpha is rescaled to 65535 with rounding, and each colour is premultiplied by it, so
      // transparent pixels add no colour to the sums. At alpha 0, all three colours become 0.
      const auto a = static_cast<std::uint32_t>((in_alpha[i] * std::uint64_t{65535} + m / 2) / m);
      const auto times = [a](std::uint32_t v) { return static_cast<std::uint16_t>((v * a + 32767) / 65535); };
      *p++ = times(lin[in_row[i].red]);
      *p++ = times(lin[in_row[i].green]);
      *p++ = times(lin[in_row[i].blue]);
      *p++ = static_cast<std::uint16_t>(a);
    }
  }
  const std::size_t width = std::size_t{end_col - first_col} * channels;
  // Consecutive input rows take consecutive slots modulo down.taps, so the taps rows that one
  // output row reads never share a slot.
  std::int32_t* out = &ring[(row % down.taps) * width];
  const std::size_t count = end_col - first_col;
  if (channels == 3) {
    resample_across<3>(across, in_linear.data(), out, count);
  } else {
    resample_across<4>(across, in_linear.data(), out, count);
  }
}

void resampled_source::make_row() {
  const rgb_pixel fill = background;
  std::fill(out_row.begin(), out_row.end(), fill);
  std::fill(out_alpha.begin(), out_alpha.end(), 65535u);
  if (next_row >= first_row && next_row < end_row && first_col < end_col) {
    const std::uint32_t i = next_row - first_row;
    // Input rows are read until this output row's whole window, start to start + taps - 1, is in
    // the ring; rows before start are read only to pass them.
    const std::uint32_t start = down.start[i];
    while (next_in_row < start + down.taps) take_input_row(next_in_row >= start);
    const std::size_t width = std::size_t{end_col - first_col} * channels;
    std::fill(sums.begin(), sums.end(), 0);
    const std::int32_t* w = &down.weights[std::size_t{i} * down.taps];
    std::int32_t* const sum = sums.data();
    for (std::uint32_t k = 0; k < down.taps; ++k) {
      const std::int32_t* const h = &ring[((start + k) % down.taps) * width];
      const std::int32_t weight = w[k];
      // Zero weights are skipped; they occur where the window was shifted to fit inside the input
      // or where a single nearest sample stands in.
      if (weight == 0) continue;
      for (std::size_t j = 0; j < width; ++j) sum[j] += weight * h[j];
    }
    const std::uint16_t* code = encode.data();
    for (std::uint32_t x = first_col; x < end_col; ++x) {
      const std::int32_t* s = &sums[std::size_t{x - first_col} * channels];
      if (channels == 3) {
        out_row[x] = {code[linear16(s[0])], code[linear16(s[1])], code[linear16(s[2])]};
        continue;
      }
      const std::uint32_t a = linear16(s[3]);
      const auto unpremultiplied = [a](std::uint32_t v) {
        // Divides the premultiplied colour back by alpha with rounding, capped at 65535. Since v
        // is at most 65535, v * 65535 fits in 32 bits. Example: v 16384 and a 32768 give 32768. A
        // fully transparent pixel gets colour 0.
        return a == 0 ? 0u : std::min<std::uint32_t>(65535, (v * 65535u + a / 2) / a);
      };
      out_row[x] = {code[unpremultiplied(linear16(s[0]))], code[unpremultiplied(linear16(s[1]))],
                    code[unpremultiplied(linear16(s[2]))]};
      out_alpha[x] = a;
    }
  }
  // The input is read and checked to its end before the last row goes out.
  if (next_row + 1 == rows()) below.skip_rest();
}

void resampled_source::read(std::span<rgb_pixel> out, std::span<std::uint32_t> alpha) {
  if (out.empty()) return;
  // The row is built once, when its first piece is asked for; later pieces of the same row are
  // copied from out_row.
  if (next_col == 0) make_row();
  std::copy_n(out_row.begin() + next_col, out.size(), out.begin());
  if (!alpha.empty()) {
    std::copy_n(out_alpha.begin() + next_col, out.size(), alpha.begin());
  } else if (channels == 4) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::uint32_t a = out_alpha[next_col + i];
      out[i] = {over_white(out[i].red, a, 65535), over_white(out[i].green, a, 65535),
                over_white(out[i].blue, a, 65535)};
    }
  }
  next_col += static_cast<std::uint32_t>(out.size());
  if (next_col == cols()) {
    next_col = 0;
    ++next_row;
  }
}

void resampled_source::skip_rest() {
  // The position is set past the last row, so no further output rows are made.
  below.skip_rest();
  next_row = rows();
  next_col = 0;
}
