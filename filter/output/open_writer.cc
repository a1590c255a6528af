/*
 * Builds the image writer for a run's output from the output settings and the image's size, maxval
 * and palette. open_writer first applies -fullscale to the palette and maxval, then tries the
 * formats in a fixed order (BMP, packed raw indexes, indexed PNG, bitmap, grey, truecolour PNG,
 * colour PNM with opaque alpha, plain colour PNM) and returns the first that fits.
 * writes_indexed_png and writer_holds_rows use the same tests, so callers can learn beforehand
 * whether the writer keeps its own rows.
 */
#include "filter/output/open_writer.h"

#include <vector>

#include "filter/gray/gray_dither.h"
#include "imagelib/write/bmp_writer.h"
#include "imagelib/write/sample_scale.h"
#include "imagelib/write/one_sample_writer.h"
#include "imagelib/write/png_writer.h"
#include "imagelib/write/pnm_color_writer.h"

namespace {

// Whether the colours are exactly black and white at `maxval`, both of
// them (a palette's entries may write one colour more than once).
bool black_and_white(std::span<const rgb_pixel> palette, std::uint32_t maxval) {
  // Fewer than two entries cannot hold both black and white. Once all_gray has passed, only red is
  // checked. E.g. {0,0,0},{255,255,255} at maxval 255 gives true; two blacks give false.
  if (palette.size() < 2 || !all_gray(palette)) return false;
  bool black = false, white = false;
  for (const rgb_pixel& c : palette) {
    if (c.red != 0 && c.red != maxval) return false;
    black = black || c.red == 0;
    white = white || c.red == maxval;
  }
  return black && white;
}

}  // namespace

// One more entry is counted when there is alpha, so 256 colours with alpha (257) fall through to a
// truecolour PNG.
bool writes_indexed_png(const output_settings& output, const output_image& image) {
  return !image.palette.empty() && !output.raw && output.png &&
         image.palette.size() + (output.alpha ? 1 : 0) <= 256;
}

bool writer_holds_rows(const output_settings& output, const output_image& image) {
  return output.bmp || writes_indexed_png(output, image);
}

std::unique_ptr<image_writer> open_writer(const output_settings& output, const output_image& image,
                                          byte_sink& sink, worker_pool& pool) {
  const std::uint32_t cols = image.cols, rows = image.rows;
  std::span<const rgb_pixel> palette = image.palette;
  std::uint32_t maxval = image.maxval;
  std::vector<rgb_pixel> scaled;
  // Each palette sample is mapped through the table sample_scale gives for maxval, and maxval is
  // raised, e.g. 15 to 255. `scaled` keeps the new colours alive while `palette` points at them.
  if (full_scale_applies(output, maxval)) {
    const std::vector<std::uint16_t> scale = sample_scale(maxval);
    for (const rgb_pixel& c : palette) scaled.push_back({scale[c.red], scale[c.green], scale[c.blue]});
    palette = scaled;
    maxval = full_scale_maxval(maxval);
  }
  if (output.bmp) return std::make_unique<bmp_writer>(sink, cols, rows, maxval, palette);
  const bool indexes = !palette.empty();
  if (indexes && output.raw) {
    return std::make_unique<one_sample_writer>(one_sample_writer::raw(
        sink, cols, rows, raw_bits(output, palette.size()), palette.size(),
        {output.lsb_first, output.invert, output.planes}));
  }
  if (writes_indexed_png(output, image)) {
    return std::make_unique<png_writer>(sink, cols, rows, maxval, palette, output.alpha, &pool);
  }
  // Black and white is tested before grey because such a palette also passes all_gray. Each entry
  // records whether it is black.
  if (indexes && image.own_palette && !output.png && black_and_white(palette, maxval)) {
    std::vector<bool> black;
    for (const rgb_pixel& c : palette) black.push_back(c.red == 0);
    return std::make_unique<one_sample_writer>(
        one_sample_writer::bitmap(sink, cols, rows, black, output.alpha));
  }
  if (indexes && image.own_palette && !output.png && all_gray(palette)) {
    std::vector<std::uint32_t> greys;
    for (const rgb_pixel& c : palette) greys.push_back(c.red);
    return std::make_unique<one_sample_writer>(
        one_sample_writer::gray(sink, cols, rows, maxval, greys, output.alpha));
  }
  if (output.png) {
    return std::make_unique<png_writer>(sink, cols, rows, maxval, png_writer::truecolor{},
                                        output.alpha, palette, &pool);
  }
  if (output.alpha) {
    return std::make_unique<pnm_color_writer>(sink, cols, rows, maxval,
                                              pnm_color_writer::with_opaque_alpha{}, palette);
  }
  return std::make_unique<pnm_color_writer>(sink, cols, rows, maxval, 0, palette);
}
