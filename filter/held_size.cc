#include "filter/held_size.h"

std::uint64_t held_bytes_a_pixel(const run_settings& settings, const dither_palette* palette,
                                 std::uint32_t maxval) {
  std::uint64_t colors = 0;
  if (settings.gray) {
    colors = *settings.gray;
  } else if (palette != nullptr) {
    colors = palette->colors.size();
  } else {
    // The product of two counts fits; the third saturates.
    colors = std::uint64_t{settings.red} * settings.green;
    const std::uint64_t blue = settings.blue;
    colors = blue != 0 && colors > UINT64_MAX / blue ? UINT64_MAX : colors * blue;
  }
  if (colors <= 256) return 1;
  if (colors <= 65536) return 2;
  return maxval > 255 ? 6 : 3;
}

std::uint64_t image_memory(const pixel_source& source, const run_settings& settings,
                           const dither_palette* palette, bool hold) {
  const std::uint64_t pixels = std::uint64_t{source.cols()} * source.rows();
  const std::uint64_t bytes = (hold ? 2 * held_bytes_a_pixel(settings, palette, settings.maxval) : 0) +
                              (source.decompresses() ? 8 : 0);
  const std::uint64_t streamed = bytes != 0 && pixels > UINT64_MAX / bytes ? UINT64_MAX : pixels * bytes;
  // What the stages hold of the whole raster (a turn holds the input).
  const std::uint64_t stages = source.held_bytes();
  return streamed > UINT64_MAX - stages ? UINT64_MAX : streamed + stages;
}
