#include "filter/read_twice.h"

#include <cstdint>

#include "filter/held_size.h"
#include "imagelib/checked.h"

bool reads_twice(const run_settings& settings, const pixel_source& source,
                 const dither_palette* palette, bool rereadable) {
  // A product that does not fit passes any limit.
  // What the stages hold (a turn holds its input) counts too: read twice,
  // only they hold the raster.
  const std::uint64_t output =
      checked_mul(std::uint64_t{source.cols()} * source.rows(),
                  held_bytes_a_pixel(settings, palette, settings.maxval))
          .value_or(UINT64_MAX);
  const std::uint64_t held = checked_add(output, source.held_bytes()).value_or(UINT64_MAX);
  return rereadable && held > std::uint64_t{settings.hold_limit} << 20;
}
