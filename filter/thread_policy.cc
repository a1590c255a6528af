#include "filter/thread_policy.h"

#include <algorithm>
#include <cstdint>

#include "filter/held_size.h"
#include "imagelib/memory_policy.h"
#include "imagelib/platform/platform.h"
#include "imagelib/platform/worker_pool.h"

namespace {

// a + b, or the largest value when that does not fit.
std::uint64_t saturated_sum(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

unsigned run_threads(const run_settings& settings, const pixel_source& source,
                     const dither_palette* palette, bool hold) {
  // The cube's plain run stays on one thread, where it is fastest, and so
  // does an image of one batch, which has nothing to overlap (320 × 240 to
  // PNG took 1.7 times as long on workers, by hand).
  const bool heavy = source.decompresses() || settings.png || palette != nullptr ||
                     settings.gray || settings.linear || source.maxval() > 255 ||
                     tone_applies(settings.tone);
  const bool batches = std::uint64_t{source.cols()} * source.rows() > memory_policy::batch_pixels;
  // The address space is probed, and the processors counted, only for a
  // run that would take workers.
  const bool workers = heavy && batches &&
                       address_space_free(saturated_sum(image_memory(source, settings, palette, hold),
                                                        memory_policy::worker_headroom_bytes));
  if (!workers) return 1;
  return settings.threads == 0 ? default_threads() : std::min(settings.threads, largest_threads);
}
