#include "filter/output/output_settings.h"

#include "filter/palette/palette_file.h"
#include "imagelib/write/bmp_writer.h"

std::optional<pm_failure> gray_fault(std::uint32_t shades) {
  if (shades < 2) return pm_failure_of("too few shades for grey, minimum of 2");
  if (shades > largest_palette) {
    return pm_failure_of("too many shades for grey, maximum of %u", static_cast<unsigned>(largest_palette));
  }
  return std::nullopt;
}

unsigned raw_bits(const output_settings& output, std::size_t colors) {
  if (output.bits != 0) return output.bits;
  unsigned bits = 1;
  while ((std::size_t{1} << bits) < colors) bits *= 2;
  return bits;
}

namespace {

std::optional<pm_failure> bmp_fault(const output_settings& output, std::size_t colors, std::uint32_t cols,
                                    std::uint32_t rows) {
  if (output.png) return pm_failure_of("-bmp and -png: the output can be only one of them");
  if (output.raw) return pm_failure_of("-bmp and -raw: the output can be only one of them");
  if (output.alpha) return pm_failure_of("-bmp has no alpha: -alpha needs a PAM or a PNG");
  if (!bmp_file_size(cols, rows, colors)) {
    return pm_failure_of("-bmp: a %u by %u image is too large for a BMP file", cols, rows);
  }
  return std::nullopt;
}

}  // namespace

std::optional<pm_failure> output_fault(const output_settings& output, std::size_t colors,
                                       std::uint32_t cols, std::uint32_t rows, bool coded) {
  if (output.bmp) return bmp_fault(output, colors, cols, rows);
  if (!output.raw) return std::nullopt;
  if (output.alpha) return pm_failure_of("-raw writes indexes only: it has no alpha");
  if (output.png) return pm_failure_of("-raw and -png: the output can be only one of them");
  if (output.bits != 0 && output.bits != 1 && output.bits != 2 && output.bits != 4 &&
      output.bits != 8) {
    return pm_failure_of("-bits %u: an index takes 1, 2, 4 or 8 bits", output.bits);
  }
  if (colors > 256) return pm_failure_of("-raw: %u colours do not fit in 8 bits", static_cast<unsigned>(colors));
  const unsigned bits = raw_bits(output, colors);
  if ((std::size_t{1} << bits) < colors && coded) {
    return pm_failure_of("-bits %u: %u bits hold codes 0 to %u, not %u", bits, bits, (1u << bits) - 1,
                         static_cast<unsigned>(colors - 1));
  }
  if ((std::size_t{1} << bits) < colors) {
    return pm_failure_of("-bits %u: %u bits hold %u colours, not %u", bits, bits, 1u << bits,
                         static_cast<unsigned>(colors));
  }
  return std::nullopt;
}

bool full_scale_applies(const output_settings& output, std::uint32_t maxval) {
  return output.full_scale && !output.png && !output.raw && !output.bmp && maxval != 255 && maxval != 65535;
}

std::uint32_t full_scale_maxval(std::uint32_t maxval) { return maxval > 255 ? 65535 : 255; }
