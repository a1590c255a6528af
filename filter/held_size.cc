#include "filter/held_size.h"

#include "imagelib/checked.h"
#include "imagelib/write/bmp_writer.h"

namespace {

// The colours the output's indexes name; the product of a cube's counts
// saturates.
std::uint64_t written_colors(const run_settings& settings, const dither_palette* palette) {
  if (settings.gray) return *settings.gray;
  if (palette != nullptr) {
    // Indexes by code when the entries give codes (not for -preview, which
    // writes the colours mixed, by place).
    return palette->written.empty() || settings.preview ? palette->colors.size() : palette->written.size();
  }
  // The product of two counts fits; the third saturates.
  const std::uint64_t colors = std::uint64_t{settings.red} * settings.green;
  const std::uint64_t blue = settings.blue;
  return blue != 0 && colors > UINT64_MAX / blue ? UINT64_MAX : colors * blue;
}

}  // namespace

std::uint64_t held_bytes_a_pixel(const run_settings& settings, const dither_palette* palette,
                                 std::uint32_t maxval) {
  const std::uint64_t colors = written_colors(settings, palette);
  if (colors <= 256) return 1;
  if (colors <= 65536) return 2;
  return maxval > 255 ? 6 : 3;
}

bool holds_whole_output(const run_settings& settings) {
  return settings.bmp || (settings.raw && (settings.planes || settings.bottom_up));
}

std::uint64_t held_output_bytes(const run_settings& settings, const dither_palette* palette,
                                std::uint32_t cols, std::uint32_t rows) {
  const std::uint64_t colors = written_colors(settings, palette);
  if (settings.bmp && (colors <= 256 || colors > 65536)) {
    return bmp_pixel_bytes(cols, rows, colors <= 256 ? static_cast<std::size_t>(colors) : 0)
        .value_or(UINT64_MAX);
  }
  return checked_mul(std::uint64_t{cols} * rows, held_bytes_a_pixel(settings, palette, settings.maxval))
      .value_or(UINT64_MAX);
}

std::uint64_t image_memory(const pixel_source& source, const run_settings& settings,
                           const dither_palette* palette, bool hold) {
  const std::uint64_t pixels = std::uint64_t{source.cols()} * source.rows();
  std::uint64_t held = 0;
  if (hold || holds_whole_output(settings)) {
    held = checked_mul(held_output_bytes(settings, palette, source.cols(), source.rows()), std::uint64_t{2})
               .value_or(UINT64_MAX);
  }
  const std::uint64_t input =
      source.decompresses() ? checked_mul(pixels, std::uint64_t{8}).value_or(UINT64_MAX) : 0;
  // What the stages hold of the whole raster (a turn holds its raster).
  const std::uint64_t stages = source.held_bytes();
  const std::uint64_t streamed = held > UINT64_MAX - input ? UINT64_MAX : held + input;
  return streamed > UINT64_MAX - stages ? UINT64_MAX : streamed + stages;
}
