#include "filter/read_twice.h"

#include <cstdint>

#include "filter/held_size.h"

bool reads_twice(const run_settings& settings, const image_reader& reader,
                 const dither_palette* palette, bool rereadable) {
  // A size that does not fit passes any limit.
  const std::uint64_t held = held_output_bytes(settings, palette, reader.cols(), reader.rows());
  return rereadable && held > std::uint64_t{settings.hold_limit} << 20;
}
