/*
 * Tones pixels by a plan built once per maxval. plan_tone gives each sample's linear light after
 * brightness and gamma, the midpoints that turn light back into a sample, and then either a
 * per-sample curve or the factors of a CIELAB round trip. memos_for gives each worker a memo: one
 * atomic table shared by all workers for 8-bit samples, or a table of its own for wider samples.
 * tone_pixels then maps a span through the curve or, colour by colour, through the memo and
 * toned_in_lab.
 */
#include "filter/tone/tone_plan.h"

#include <algorithm>

#include "filter/color/cielab.h"
#include "filter/color/linear_light.h"
#include "filter/numeric/portable_math.h"

namespace {

// E.g. 1500000 millionths gives 1.5.
double factor_of(std::uint32_t millionths) { return static_cast<double>(millionths) / tone_unit; }

// light^(1 / gamma) for light in [0, 1]: exp(ln(light) / gamma), and 0
// where that is below e^−64, far below any sample's light.
double gamma_curve(double light, double gamma) {
  if (light <= 0) return 0;
  const double t = -natural_log(light) / gamma;
  // E.g. light 0.5, gamma 2: t = ln 2 / 2 ≈ 0.347, and e^−0.347 ≈ 0.707, the square root of 0.5.
  return t > 64 ? 0 : exp_negative(t);
}

// The inverse of xyz_of_light by its cofactors: inverse[i][j].
std::array<std::array<double, 3>, 3> inverse_of_xyz() {
  const auto& m = xyz_of_light;
  std::array<std::array<double, 3>, 3> cofactor = {};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      // The cyclic indices give each cofactor its sign without a (−1)^(i+j) term.
      cofactor[i][j] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
    }
  }
  const double det = m[0][0] * cofactor[0][0] + m[0][1] * cofactor[0][1] + m[0][2] * cofactor[0][2];
  std::array<std::array<double, 3>, 3> inverse = {};
  for (int i = 0; i < 3; ++i) {
    // The adjugate (the cofactors transposed) over the determinant, which is expanded along row 0.
    for (int j = 0; j < 3; ++j) inverse[i][j] = cofactor[j][i] / det;
  }
  return inverse;
}

// t^(1/3) for t in (216 / 24389, about 1], between the nearest roots of
// the table.
inline double table_cube_root(const tone_plan& plan, double t) {
  const double at = t * tone_root_steps;
  // The clamp lets t = 1 take the last interval at fraction 1 rather than read past roots; the
  // curve's threshold keeps k at 36 or more.
  const auto k = std::min(static_cast<std::uint32_t>(at), tone_root_steps - 1);
  const double low = plan.roots[k];
  return low + (plan.roots[k + 1] - low) * (at - k);
}

// CIELAB's curve and its inverse.
inline double lab_curve(const tone_plan& plan, double t) {
  // 216 / 24389 is (6/29)³, where the cube-root part and the straight part meet.
  return t > 216.0 / 24389 ? table_cube_root(plan, t) : (24389.0 / 27 * t + 16) / 116;
}
inline double lab_curve_inverse(double f) {
  return f > 6.0 / 29 ? f * f * f : (116 * f - 16) * (27.0 / 24389);
}

inline double clipped(double light) { return light < 0 ? 0 : light > 1 ? 1 : light; }

// The colour's lightness about 50 and chroma scaled. The way back splits
// the colour into the grey of its luminance and the rest, so that a colour
// without chroma comes back exactly grey.
inline rgb_pixel toned_in_lab(const tone_plan& plan, const rgb_pixel& p) {
  const double* const light = plan.light.data();
  const double r = light[p.red], g = light[p.green], b = light[p.blue];
  const auto& m = plan.to_relative;
  const double fx = lab_curve(plan, m[0][0] * r + m[0][1] * g + m[0][2] * b);
  const double fy = lab_curve(plan, m[1][0] * r + m[1][1] * g + m[1][2] * b);
  const double fz = lab_curve(plan, m[2][0] * r + m[2][1] * g + m[2][2] * b);
  // L* = 116 fy − 16, moved about 50: e.g. L* 70 with contrast 1.5 gives 80.
  const double lightness = std::clamp(50 + (116 * fy - 16 - 50) * plan.contrast, 0.0, 100.0);
  const double fy2 = (lightness + 16) * (1.0 / 116);
  // A neutral colour of the new lightness has X / Xw, Y / Yw and Z / Zw all equal to this value,
  // and its linear light is this value in each channel.
  const double grey = lab_curve_inverse(fy2);
  // Saturation scales a* and b*, which come from fx − fy and fy − fz. dx and dz are the X and Z
  // offsets from the grey, and Y's offset is zero, so only the inverse's X and Z columns are
  // needed. Saturation 0 gives exactly the grey.
  const double dx = plan.white[0] * (lab_curve_inverse(fy2 + (fx - fy) * plan.saturation) - grey);
  const double dz = plan.white[2] * (lab_curve_inverse(fy2 - (fy - fz) * plan.saturation) - grey);
  return {sample_of_light(plan, clipped(grey + plan.from_x[0] * dx + plan.from_z[0] * dz)),
          sample_of_light(plan, clipped(grey + plan.from_x[1] * dx + plan.from_z[1] * dz)),
          sample_of_light(plan, clipped(grey + plan.from_x[2] * dx + plan.from_z[2] * dz))};
}

}  // namespace

std::uint32_t sample_of_light(const tone_plan& plan, double light) {
  // Written as !(light > 0) so that a NaN also gives 0.
  if (!(light > 0)) return 0;
  if (light >= 1) return plan.maxval;
  // Since light < 1, k is at most 4095, so k + 1 stays within bucket_start.
  const auto k = static_cast<std::uint32_t>(light * tone_light_buckets);
  const double* const midpoints = plan.midpoints.data();
  std::uint32_t v = plan.bucket_start[k];
  const std::uint32_t end = plan.bucket_start[k + 1];
  // Few midpoints share a bucket, except the darkest of many samples.
  if (end - v > 8) {
    // Every midpoint before the bucket lies below k / 4096 and so below light. The index reached
    // is therefore the count of midpoints at or below light, which is the sample.
    return static_cast<std::uint32_t>(std::upper_bound(midpoints + v, midpoints + end, light) - midpoints);
  }
  while (v < end && midpoints[v] <= light) ++v;
  return v;
}

tone_plan plan_tone(const tone_settings& tone, std::uint32_t maxval) {
  tone_plan plan;
  plan.maxval = maxval;
  plan.lab = tone_in_lab(tone);
  plan.light = linear_levels(maxval);
  const double brightness = factor_of(tone.brightness);
  const double gamma = factor_of(tone.gamma);
  for (double& light : plan.light) {
    // Skipped at exactly 1, so an untouched light stays the same to the last bit; the cap at 1
    // keeps gamma_curve within its range.
    if (tone.brightness != tone_unit) light = std::min(1.0, light * brightness);
    if (tone.gamma != tone_unit) light = gamma_curve(light, gamma);
  }
  plan.midpoints = linear_midpoints(maxval);
  plan.bucket_start.resize(tone_light_buckets + 1);
  for (std::uint32_t k = 0; k <= tone_light_buckets; ++k) {
    const double at = static_cast<double>(k) / tone_light_buckets;
    plan.bucket_start[k] = static_cast<std::uint32_t>(
        std::lower_bound(plan.midpoints.begin(), plan.midpoints.end(), at) - plan.midpoints.begin());
  }
  if (!plan.lab) {
    plan.curve.resize(plan.light.size());
    for (std::size_t v = 0; v < plan.light.size(); ++v) plan.curve[v] = sample_of_light(plan, plan.light[v]);
    return plan;
  }
  plan.contrast = factor_of(tone.contrast);
  plan.saturation = factor_of(tone.saturation);
  for (int i = 0; i < 3; ++i) {
    plan.white[i] = xyz_of_light[i][0] + xyz_of_light[i][1] + xyz_of_light[i][2];
    for (int j = 0; j < 3; ++j) plan.to_relative[i][j] = xyz_of_light[i][j] / plan.white[i];
  }
  const auto inverse = inverse_of_xyz();
  for (int i = 0; i < 3; ++i) {
    plan.from_x[i] = inverse[i][0];
    plan.from_z[i] = inverse[i][2];
  }
  for (std::uint32_t k = 1; k <= tone_root_steps; ++k) {
    plan.roots[k] = cube_root(static_cast<double>(k) / tone_root_steps);
  }
  return plan;
}

tone_memos memos_for(const tone_plan& plan, unsigned workers) {
  tone_memos memos;
  memos.workers.resize(workers);
  if (!plan.lab) return memos;
  if (plan.maxval <= 255) {
    // The () zeroes every entry, so its mark bit 24 is clear and no colour matches it.
    memos.shared.reset(new std::atomic<std::uint64_t>[std::size_t{1} << tone_shared_memo_bits]());
    for (tone_memo& memo : memos.workers) memo.shared = memos.shared.get();
  } else {
    for (tone_memo& memo : memos.workers) memo.wide.resize(std::size_t{1} << tone_wide_memo_bits);
  }
  return memos;
}

void tone_pixels(const tone_plan& plan, tone_memo& memo, std::span<const rgb_pixel> in,
                 std::span<rgb_pixel> out) {
  const rgb_pixel* const from = in.data();
  rgb_pixel* const to = out.data();
  const std::size_t n = in.size();
  if (!plan.lab) {
    const std::uint32_t* const curve = plan.curve.data();
    for (std::size_t i = 0; i < n; ++i) {
      to[i] = {curve[from[i].red], curve[from[i].green], curve[from[i].blue]};
    }
    return;
  }
  // Multiplicative hashing: the top bits of key × golden pick the entry.
  constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ull;
  if (plan.maxval <= 255) {
    std::atomic<std::uint64_t>* const entries = memo.shared;
    for (std::size_t i = 0; i < n; ++i) {
      const rgb_pixel p = from[i];
      const std::uint64_t key = (std::uint64_t{p.blue} << 16) | (std::uint64_t{p.green} << 8) | p.red;
      std::atomic<std::uint64_t>& entry = entries[(key * golden) >> (64 - tone_shared_memo_bits)];
      // Another worker may write the entry at once: it is read whole,
      // and whatever colour it holds was toned as this one would be.
      std::uint64_t e = entry.load(std::memory_order_relaxed);
      // The low 25 bits hold the colour and the mark. Any other value means the entry is empty or
      // holds another colour, which is then overwritten.
      if ((e & 0x1ffffff) != (key | 1u << 24)) {
        const rgb_pixel toned = toned_in_lab(plan, p);
        e = key | 1u << 24 |
            (std::uint64_t{toned.blue} << 16 | std::uint64_t{toned.green} << 8 | toned.red) << 25;
        entry.store(e, std::memory_order_relaxed);
      }
      to[i] = {static_cast<std::uint32_t>(e >> 25) & 0xff, static_cast<std::uint32_t>(e >> 33) & 0xff,
               static_cast<std::uint32_t>(e >> 41) & 0xff};
    }
    return;
  }
  tone_wide_entry* const entries = memo.wide.data();
  for (std::size_t i = 0; i < n; ++i) {
    const rgb_pixel p = from[i];
    // Bit 48 marks the key as set, so a zeroed entry never matches, not even black.
    const std::uint64_t key = (std::uint64_t{1} << 48) | (std::uint64_t{p.blue} << 32) |
                              (std::uint64_t{p.green} << 16) | p.red;
    tone_wide_entry& e = entries[(key * golden) >> (64 - tone_wide_memo_bits)];
    if (e.key != key) {
      const rgb_pixel toned = toned_in_lab(plan, p);
      e = {key, static_cast<std::uint16_t>(toned.red), static_cast<std::uint16_t>(toned.green),
           static_cast<std::uint16_t>(toned.blue)};
    }
    to[i] = {e.red, e.green, e.blue};
  }
}
