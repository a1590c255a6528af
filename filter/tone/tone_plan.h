// The tone stage for the samples of one maxval: each pixel toned and given
// back at the same maxval, the same to the last bit on every platform.
// Brightness and gamma act on linear light, one curve for all three
// channels; contrast and saturation on CIELAB's lightness and chroma, by a
// round trip through it for each pixel. Results are clipped into range:
// light to 0 to 1 after the brightness and after the round trip, L* to 0
// to 100.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "filter/tone/tone_settings.h"
#include "imagelib/vorlix.h"

inline constexpr std::uint32_t tone_light_buckets = 4096;
inline constexpr std::uint32_t tone_root_steps = 4096;

struct tone_plan {
  std::uint32_t maxval = 0;
  bool lab = false;  // the CIELAB round trip, rather than `curve`
  // Without the round trip: each sample's toned sample.
  std::vector<std::uint32_t> curve;
  // Each sample's linear light after brightness and gamma.
  std::vector<double> light;
  // The light at which a sample rounds up to the next (linear_midpoints),
  // and for each light k / tone_light_buckets the count of midpoints below
  // it, where a search for a light begins.
  std::vector<double> midpoints;
  std::vector<std::uint32_t> bucket_start;
  // For the round trip: the factors; the XYZ of white (1, 1, 1), and the
  // rows of xyz_of_light divided by it, which give X / Xw, Y / Yw and
  // Z / Zw; the columns of the inverse of xyz_of_light that X and Z take;
  // and the cube roots of k / tone_root_steps, between which CIELAB's curve
  // is taken as straight (to 2 parts in 10^5 at the darkest, 10^-9 at
  // the lightest).
  double contrast = 1;
  double saturation = 1;
  std::array<double, 3> white = {};
  std::array<std::array<double, 3>, 3> to_relative = {};
  std::array<double, 3> from_x = {};
  std::array<double, 3> from_z = {};
  std::array<double, tone_root_steps + 1> roots = {};
};

// The plan for samples of `maxval` (1 to 65535).
tone_plan plan_tone(const tone_settings& tone, std::uint32_t maxval);

// The sample of the plan's maxval whose encoded value is nearest to that of
// linear light `light`: round(maxval × encoded), clipped to 0 to maxval.
std::uint32_t sample_of_light(const tone_plan& plan, double light);

// The colours toned last through CIELAB, by a hash of the colour: a
// photo's pixels repeat colours, and a colour found here is not toned
// again. A result is the same whether it is found or worked. Colours of 8
// bits share one table among the workers, each entry one word (the colour,
// its toned colour and a mark that it is set) read and written whole, 4
// MiB; wider colours take 16 bytes an entry, 1 MiB a worker.
inline constexpr unsigned tone_shared_memo_bits = 19;
inline constexpr unsigned tone_wide_memo_bits = 16;
struct tone_wide_entry {
  std::uint64_t key = 0;  // the colour's three samples and a mark that it is set
  std::uint16_t red = 0, green = 0, blue = 0;
};
// What one worker looks in.
struct tone_memo {
  std::atomic<std::uint64_t>* shared = nullptr;
  std::vector<tone_wide_entry> wide;
};
struct tone_memos {
  std::unique_ptr<std::atomic<std::uint64_t>[]> shared;
  std::vector<tone_memo> workers;
};

// The memos of `workers` workers for the colours of `plan`: none when the
// plan has no round trip.
tone_memos memos_for(const tone_plan& plan, unsigned workers);

// Tones `in` into `out`, of the same size, with the worker's memo.
void tone_pixels(const tone_plan& plan, tone_memo& memo, std::span<const rgb_pixel> in,
                 std::span<rgb_pixel> out);
