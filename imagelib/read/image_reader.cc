/*
 * Picks a format reader from the input's first bytes, keeps it in a variant, and passes each read
 * the next row and column, so callers only ask for pieces in order. When the image has alpha but
 * the caller gives no alpha buffer, the pixels are composited over white; when the image has none,
 * a given alpha buffer is filled as opaque. Once the last row is complete, the reader's finish and
 * then after_last run. Shrinking and second-thread decoding only take effect before the first
 * pixel is read.
 */
#include "imagelib/read/image_reader.h"

#include <algorithm>
#include <type_traits>

#include "imagelib/array.h"
#include "imagelib/read/image_signature.h"
#include "imagelib/memory_policy.h"
#include "imagelib/read/over_white.h"

namespace {

// Calls `call` with the format's reader.
template <class Format, class Call>
void with_reader(Format& format, Call call) {
  std::visit(
      [&](auto& reader) {
        // A variant with no reader chosen holds std::monostate, and calls on it do nothing.
        if constexpr (!std::is_same_v<std::decay_t<decltype(reader)>, std::monostate>) {
          call(reader);
        }
      },
      format);
}

}  // namespace

image_reader::image_reader(std::FILE* stream, read_digest* digest) : in(stream, digest) {
  // The signature bytes are only looked at, not consumed, so the chosen reader still sees the file
  // from its first byte.
  const image_format kind = recognise_image(in.available(signature_bytes));
  switch (kind) {
    case image_format::empty: pm_error("the input is empty: no image to read");
    case image_format::pnm: head = format.emplace<pnm_reader>(in).header(); break;
    case image_format::png: head = format.emplace<png_reader>(in).header(); break;
    case image_format::jpeg: head = format.emplace<jpeg_reader>(in).header(); break;
    case image_format::bmp: head = format.emplace<bmp_reader>(in).header(); break;
    case image_format::tiff: head = format.emplace<tiff_reader>(in).header(); break;
    case image_format::webp: head = format.emplace<webp_reader>(in).header(); break;
    case image_format::heic: head = format.emplace<heic_reader>(in).header(); break;
    // These formats are recognised only so the report can say how to convert them.
    case image_format::gif:
    case image_format::avif: {
      // No build reads them: the report says how to turn one into a PNM.
      const char* name = format_name(kind);
      pm_error("%s: this build reads no %s images; convert it first: convert in.%s ppm:- | %s ...", name, name,
               format_extension(kind), pm_progname().c_str());
    }
    case image_format::unknown: pm_error("bad magic number: not a PPM, PGM or PBM image");
  }
  // The same limit for every format and every caller.
  check_image_size(head.cols, head.rows);
}

std::size_t image_reader::segment_size() const {
  return std::min<std::size_t>(head.cols, memory_policy::segment_pixels);
}

void image_reader::read(std::span<rgb_pixel> out, std::span<std::uint32_t> alpha) {
  if (out.empty()) return;
  // Alpha the caller did not ask for is read into scratch and used to blend the colours over
  // white.
  const bool composite = head.alpha && alpha.empty();
  if (composite) {
    // A caller may read a piece longer than a segment.
    if (scratch_alpha.size() < out.size()) scratch_alpha.resize(out.size());
    alpha = {scratch_alpha.data(), out.size()};
  }
  with_reader(format, [&](auto& reader) { reader.read(next_row, next_col, out, alpha); });
  if (composite) {
    const std::uint32_t maxval = head.maxval;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::uint32_t a = alpha[i];
      out[i] = {over_white(out[i].red, a, maxval), over_white(out[i].green, a, maxval),
                over_white(out[i].blue, a, maxval)};
    }
  } else if (!alpha.empty() && !head.alpha) {
    // An image without alpha is opaque.
    std::fill(alpha.begin(), alpha.begin() + static_cast<std::ptrdiff_t>(out.size()), head.maxval);
  }
  // For the wrap to happen, pieces must end exactly at the row's end: with 1000 columns and
  // 256-pixel segments, 256 + 256 + 256 + 232 reaches 1000 and moves on to the next row.
  next_col += static_cast<std::uint32_t>(out.size());
  if (next_col == head.cols) {
    next_col = 0;
    ++next_row;
    if (done()) {
      with_reader(format, [](auto& reader) { reader.finish(); });
      if (after_last) after_last();
    }
  }
}

void image_reader::shrink_to_at_least(std::uint32_t cols, std::uint32_t rows) {
  // A JPEG can only be shrunk before decoding starts, and its header is taken again because the
  // shrink changes its sizes.
  if (next_row != 0 || next_col != 0) return;
  if (auto* jpeg = std::get_if<jpeg_reader>(&format)) {
    jpeg->shrink_to_at_least(cols, rows);
    head = jpeg->header();
  }
}

void image_reader::decode_on_second_thread() {
  if (next_row != 0 || next_col != 0) return;
  if (auto* png = std::get_if<png_reader>(&format)) png->inflate_on_second_thread();
}

void image_reader::skip_rest() {
  // Reads and discards the remaining pixels a segment at a time, so that the reader reaches its
  // end and finish runs.
  std::vector<rgb_pixel> segment(segment_size());
  while (!done()) read({segment.data(), next_piece(segment.size())});
}
