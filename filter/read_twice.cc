#include "filter/read_twice.h"

#include <cstdint>

#include "filter/held_size.h"
#include "imagelib/checked.h"

bool reads_twice(const run_settings& settings, const pixel_source& source,
                 const dither_palette* palette, bool rereadable) {
  // A size that does not fit passes any limit. What the stages hold (a
  // turn holds its raster) counts too: read twice, only they hold it.
  const std::uint64_t held =
      checked_add(held_output_bytes(settings, palette, source.cols(), source.rows()), source.held_bytes())
          .value_or(UINT64_MAX);
  return rereadable && held > std::uint64_t{settings.hold_limit} << 20;
}
