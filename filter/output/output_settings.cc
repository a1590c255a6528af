/*
 * Checks the output settings and derives how -raw packs its indexes. output_fault runs its checks
 * in a fixed order and returns only the first fault found, so that order decides which message is
 * shown; bmp_fault groups the -bmp checks within it. raw_bits, raw_passes and
 * writes_from_whole_raster describe the packing of -raw. full_scale_applies and full_scale_maxval
 * give the change -fullscale makes.
 */
#include "filter/output/output_settings.h"

#include "filter/palette/palette_file.h"
#include "imagelib/write/bmp_writer.h"

std::optional<pm_failure> gray_fault(std::uint32_t shades) {
  // Counts from 2 to largest_palette, inclusive, pass; 0 and 1 fail.
  if (shades < 2) return pm_failure_of("too few shades for grey, minimum of 2");
  if (shades > largest_palette) {
    return pm_failure_of("too many shades for grey, maximum of %u", static_cast<unsigned>(largest_palette));
  }
  return std::nullopt;
}

unsigned raw_bits(const output_settings& output, std::size_t colors) {
  if (output.planes) return 1;
  if (output.bits != 0) return output.bits;
  unsigned bits = 1;
  while ((std::size_t{1} << bits) < colors) bits *= 2;
  return bits;
}

std::size_t raw_passes(const output_settings& output, std::size_t colors) {
  // Each entry after the first is one pass: 4 colours make 3.
  return output.planes && colors > 1 ? colors - 1 : 1;
}

bool writes_from_whole_raster(const output_settings& output) {
  // Planes write the raster once per plane and bottom_up reverses the rows, so neither can be
  // written while rows are being dithered.
  return output.raw && (output.planes || output.bottom_up);
}

namespace {

std::optional<pm_failure> bmp_fault(const output_settings& output, std::size_t colors, std::uint32_t cols,
                                    std::uint32_t rows) {
  if (output.png) return pm_failure_of("-bmp and -png: the output can be only one of them");
  if (output.raw) return pm_failure_of("-bmp and -raw: the output can be only one of them");
  if (output.alpha) return pm_failure_of("-bmp has no alpha: -alpha needs a PAM or a PNG");
  // An empty result from bmp_file_size is taken to mean the file is too large.
  if (!bmp_file_size(cols, rows, colors)) {
    return pm_failure_of("-bmp: a %u by %u image is too large for a BMP file", cols, rows);
  }
  return std::nullopt;
}

}  // namespace

std::optional<pm_failure> output_fault(const output_settings& output, std::size_t colors,
                                       std::uint32_t cols, std::uint32_t rows, bool coded) {
  if (output.panel_cols != 0 && (cols != output.panel_cols || rows != output.panel_rows)) {
    return pm_failure_of("-panel %.*s: the image is %u by %u; the panel takes %u by %u",
                         static_cast<int>(output.panel.size()), output.panel.data(), cols, rows,
                         output.panel_cols, output.panel_rows);
  }
  if (output.preview && output.raw) return pm_failure_of("-preview and -raw: the output can be only one of them");
  if (output.preview && output.bmp) return pm_failure_of("-preview and -bmp: the output can be only one of them");
  if (output.bmp) {
    if (std::optional<pm_failure> fault = bmp_fault(output, colors, cols, rows)) return fault;
  }
  // Without -raw, any -raw packing is an error, and none of the later checks apply.
  if (!output.raw) {
    if (output.planes) return pm_failure_of("-planes packs the indexes of -raw: it needs -raw");
    if (output.invert) return pm_failure_of("-invert flips the bits of -raw: it needs -raw");
    if (output.lsb_first) return pm_failure_of("-lsbfirst packs the indexes of -raw: it needs -raw");
    if (output.bottom_up) return pm_failure_of("-bottomup orders the rows of -raw: it needs -raw");
    return std::nullopt;
  }
  if (output.alpha) return pm_failure_of("-raw writes indexes only: it has no alpha");
  if (output.png) return pm_failure_of("-raw and -png: the output can be only one of them");
  if (output.bits != 0 && output.bits != 1 && output.bits != 2 && output.bits != 4 &&
      output.bits != 8) {
    return pm_failure_of("-bits %u: an index takes 1, 2, 4 or 8 bits", output.bits);
  }
  if (colors > 256) return pm_failure_of("-raw: %u colours do not fit in 8 bits", static_cast<unsigned>(colors));
  if (output.planes) {
    if (output.bits > 1) return pm_failure_of("-planes: a plane takes 1 bit a pixel, not -bits %u", output.bits);
    if (colors < 2) return pm_failure_of("-planes: a single colour has no plane");
    return std::nullopt;
  }
  const unsigned bits = raw_bits(output, colors);
  // Both tests check the same condition; `coded` changes only the wording. E.g. -bits 2 for 5
  // colours: 4 < 5 is reported as "codes 0 to 3, not 4" or as "4 colours, not 5".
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
  // Only PNM and PAM outputs are rescaled, and only at a maxval that is not already 255 or 65535.
  return output.full_scale && !output.png && !output.raw && !output.bmp && maxval != 255 && maxval != 65535;
}

// E.g. 15 goes to 255, while 256 and 1023 go to 65535.
std::uint32_t full_scale_maxval(std::uint32_t maxval) { return maxval > 255 ? 65535 : 255; }
