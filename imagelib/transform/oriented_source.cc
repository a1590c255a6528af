#include "imagelib/transform/oriented_source.h"

#include <algorithm>
#include <tuple>

#include "imagelib/array.h"
#include "imagelib/checked.h"
#include "imagelib/memory_policy.h"
#include "imagelib/read/over_white.h"

namespace {

std::size_t channels_of(bool alpha) { return alpha ? 4 : 3; }

// A turn that keeps every row where it is (a mirror left to right) needs
// only the row it hands out.
bool keeps_rows(orientation turn) {
  const turn_map m = map_of(turn);
  return !m.swap && !m.mirror_rows;
}

}  // namespace

std::uint64_t oriented_held_bytes(std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
                                  bool alpha) {
  const std::uint64_t pixel = channels_of(alpha) * (maxval > 255 ? 2 : 1);
  return checked_mul(std::uint64_t{cols} * rows, pixel).value_or(UINT64_MAX);
}

oriented_source::oriented_source(pixel_source& input, orientation turn, bool keep_alpha)
    : input(input),
      turn(turn),
      with_alpha(keep_alpha && input.has_alpha()),
      wide(input.maxval() > 255),
      one_row(keeps_rows(turn)),
      out_cols(swaps_axes(turn) ? input.rows() : input.cols()),
      out_rows(swaps_axes(turn) ? input.cols() : input.rows()) {}

std::size_t oriented_source::segment_size() const {
  return std::min<std::size_t>(out_cols, memory_policy::segment_pixels);
}

std::uint64_t oriented_source::held_bytes() const {
  const std::uint64_t own =
      oriented_held_bytes(input.cols(), one_row ? 1 : input.rows(), input.maxval(), with_alpha);
  return checked_add(own, input.held_bytes()).value_or(UINT64_MAX);
}

template <class Sample>
void oriented_source::pack(std::size_t first, std::span<const rgb_pixel> pixels,
                           std::span<const std::uint32_t> alpha) {
  const std::size_t channels = channels_of(with_alpha);
  Sample* to = static_cast<Sample*>(raster.get()) + first * channels;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    *to++ = static_cast<Sample>(pixels[i].red);
    *to++ = static_cast<Sample>(pixels[i].green);
    *to++ = static_cast<Sample>(pixels[i].blue);
    if (with_alpha) *to++ = static_cast<Sample>(alpha[i]);
  }
}

// Memory that cannot be had is reported after the input's own faults.
void oriented_source::out_of_memory() {
  raster.reset();
  input.skip_rest();
  image_out_of_memory(out_cols, out_rows);
}

void oriented_source::hold() {
  held = true;
  const auto bytes = array_bytes(std::uint64_t{input.cols()} * (one_row ? 1 : input.rows()),
                                 channels_of(with_alpha) * (wide ? 2 : 1));
  if (bytes) raster = allocate_block(*bytes);
  if (!raster) out_of_memory();
  raster_bytes = *bytes;
  pixels.resize(input.segment_size());
  alpha.resize(with_alpha ? pixels.size() : 0);
}

void oriented_source::take_rows(std::uint32_t count) {
  const std::uint32_t cols = input.cols();
  const std::uint32_t first_row = input.row();
  auto* base = static_cast<unsigned char*>(raster.get());
  while (!input.done() && input.row() - first_row < count) {
    const std::size_t first = std::size_t{input.row() - first_row} * cols + input.col();
    const std::size_t piece_size = input.next_piece(pixels.size());
    const std::span<rgb_pixel> piece(pixels.data(), piece_size);
    const std::span<std::uint32_t> piece_alpha(alpha.data(), with_alpha ? piece_size : 0);
    // Faulted in a bounded step at a time, just ahead of the data.
    const std::size_t end = (first + piece_size) * channels_of(with_alpha) * (wide ? 2 : 1);
    while (populated < end) {
      const std::size_t step = std::min(memory_policy::held_populate_bytes, raster_bytes - populated);
      if (!populate_block(base + populated, step)) out_of_memory();
      populated += step;
    }
    input.read(piece, piece_alpha);
    if (wide) {
      pack<std::uint16_t>(first, piece, piece_alpha);
    } else {
      pack<std::uint8_t>(first, piece, piece_alpha);
    }
  }
}

// Where output pixel (x, y)'s samples start in the raster, and the step to
// those of (x + 1, y), in samples.
std::pair<std::ptrdiff_t, std::ptrdiff_t> oriented_source::walk(std::uint32_t x, std::uint32_t y) const {
  const turn_map m = map_of(turn);
  const std::ptrdiff_t cols = input.cols();
  const std::ptrdiff_t rows = input.rows();
  std::ptrdiff_t sx = m.swap ? y : x;
  std::ptrdiff_t sy = m.swap ? x : y;
  if (m.mirror_cols) sx = cols - 1 - sx;
  if (m.mirror_rows) sy = rows - 1 - sy;
  if (one_row) sy = 0;
  std::ptrdiff_t step = 1;
  if (m.swap) {
    step = m.mirror_rows ? -cols : cols;
  } else if (m.mirror_cols) {
    step = -1;
  }
  const std::ptrdiff_t channels = static_cast<std::ptrdiff_t>(channels_of(with_alpha));
  return {(sy * cols + sx) * channels, step * channels};
}

// A turn that swaps the axes walks down the stored columns, a cache line
// a pixel: a band of output rows is gathered at once, each line read once
// for all of them, while the band fits in a cache.
void oriented_source::plan_band() {
  constexpr std::size_t budget = std::size_t{1} << 20;
  if (!swaps_axes(turn)) return;
  const std::size_t row_bytes = std::size_t{out_cols} * channels_of(with_alpha) * (wide ? 2 : 1);
  const std::size_t fit = std::min<std::size_t>(most_band_rows, budget / row_bytes);
  if (fit < 2) return;
  band_rows = static_cast<std::uint32_t>(fit);
  band.resize(fit * row_bytes);
}

namespace {

// Gathers `count` output rows of `cols` pixels of `Channels` samples into
// `to`, row j's pixel x from `from[starts[j] + x * stride]`.
template <std::size_t Channels, class Sample>
void gather_rows(const Sample* from, const std::ptrdiff_t* starts, std::ptrdiff_t stride, std::uint32_t count,
                 std::uint32_t cols, Sample* to) {
  const std::size_t row_samples = std::size_t{cols} * Channels;
  for (std::uint32_t x = 0; x < cols; ++x) {
    const std::ptrdiff_t along = static_cast<std::ptrdiff_t>(x) * stride;
    // Each pixel is in another stored row, a stride no prefetcher follows.
    if (x + 8 < cols) __builtin_prefetch(from + (starts[0] + along + 8 * stride));
    Sample* into = to + std::size_t{x} * Channels;
    for (std::uint32_t j = 0; j < count; ++j, into += row_samples) {
      const Sample* pixel = from + (starts[j] + along);
      for (std::size_t k = 0; k < Channels; ++k) into[k] = pixel[k];
    }
  }
}

}  // namespace

template <class Sample>
void oriented_source::fill_band() {
  band_first = next_row;
  const std::uint32_t count = std::min(band_rows, out_rows - next_row);
  std::ptrdiff_t starts[most_band_rows];
  std::ptrdiff_t stride = 0;
  for (std::uint32_t j = 0; j < count; ++j) std::tie(starts[j], stride) = walk(0, next_row + j);
  const Sample* from = static_cast<const Sample*>(raster.get());
  Sample* to = reinterpret_cast<Sample*>(band.data());
  if (with_alpha) {
    gather_rows<4>(from, starts, stride, count, out_cols, to);
  } else {
    gather_rows<3>(from, starts, stride, count, out_cols, to);
  }
}

template <class Sample>
void oriented_source::unpack(std::span<rgb_pixel> out, std::span<std::uint32_t> alpha_out) {
  const std::ptrdiff_t channels = static_cast<std::ptrdiff_t>(channels_of(with_alpha));
  const Sample* base = static_cast<const Sample*>(raster.get());
  // An index rather than a pointer: the step past the last pixel may lie
  // before the raster.
  auto [at, stride] = walk(next_col, next_row);
  if (band_rows != 0) {
    if (next_col == 0 && (next_row == 0 || next_row - band_first >= band_rows)) fill_band<Sample>();
    base = reinterpret_cast<const Sample*>(band.data());
    at = (static_cast<std::ptrdiff_t>(next_row - band_first) * out_cols + next_col) * channels;
    stride = channels;
  }
  const std::uint32_t top = input.maxval();
  const bool composite = with_alpha && alpha_out.empty();
  for (std::size_t i = 0; i < out.size(); ++i, at += stride) {
    const Sample* from = base + at;
    rgb_pixel p = {from[0], from[1], from[2]};
    if (with_alpha) {
      const std::uint32_t a = from[3];
      if (composite) {
        p = {over_white(p.red, a, top), over_white(p.green, a, top), over_white(p.blue, a, top)};
      } else {
        alpha_out[i] = a;
      }
    } else if (!alpha_out.empty()) {
      alpha_out[i] = top;
    }
    out[i] = p;
  }
}

void oriented_source::read(std::span<rgb_pixel> out, std::span<std::uint32_t> alpha_out) {
  if (out.empty()) return;
  if (!held) {
    hold();
    if (!one_row) take_rows(input.rows());
    plan_band();
  }
  if (one_row && next_col == 0) take_rows(1);
  if (wide) {
    unpack<std::uint16_t>(out, alpha_out);
  } else {
    unpack<std::uint8_t>(out, alpha_out);
  }
  next_col += static_cast<std::uint32_t>(out.size());
  if (next_col == out_cols) {
    next_col = 0;
    ++next_row;
    if (done()) {
      raster.reset();
      std::vector<unsigned char>().swap(band);
    }
  }
}

void oriented_source::skip_rest() {
  // What is held has been read and checked; the rest of the input is
  // read now.
  if (!input.done()) input.skip_rest();
  held = true;
  raster.reset();
  next_row = out_rows;
  next_col = 0;
}
