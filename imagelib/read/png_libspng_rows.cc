#include "imagelib/read/png_libspng_rows.h"

#include <cstring>

#include "imagelib/array.h"
#include "imagelib/checked.h"

// Opaque 8-bit images as RGB: a quarter fewer bytes to convert and copy.
// A decoded pixel is at most 8 bytes and a side at most
// memory_policy::png_largest_side (2^24) pixels: a row's bytes fit in any
// size_t.
png_libspng_rows::png_libspng_rows(spng_ctx* ctx, std::uint32_t cols, std::uint32_t rows, bool sixteen,
                                   bool alpha, bool interlaced)
    : ctx(ctx), cols(cols), rows(rows), sixteen(sixteen), alpha(alpha), passes(interlaced),
      channels(!sixteen && !alpha ? 3 : 4), row_bytes(std::size_t{cols} * channels * (sixteen ? 2 : 1)) {
  // Interlaced images are decoded on the first read, after the caller has
  // had the header.
  line.resize(passes ? 0 : row_bytes);
}

int png_libspng_rows::start() {
  const int format = sixteen ? SPNG_FMT_RGBA16 : (channels == 3 ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8);
  return spng_decode_image(ctx, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
}

int png_libspng_rows::next_row() {
  const int result = spng_decode_row(ctx, line.data(), line.size());
  // The last row gives SPNG_EOI.
  return result == SPNG_EOI ? SPNG_OK : result;
}

png_row_fault png_libspng_rows::decode_passes() {
  const auto size = array_bytes(rows, row_bytes);
  if (size) image = allocate_block(*size);
  memory_block scratch;
  if (!image) {
    scratch = allocate_block(row_bytes);
    if (!scratch) image_out_of_memory(cols, rows);
  }
  for (;;) {
    spng_row_info info{};
    // Some images (one row, one column) end with their last pass's row.
    const int where = spng_get_row_info(ctx, &info);
    if (where == SPNG_EOI) break;
    if (where != SPNG_OK) return {where, 0};
    auto* target = image ? static_cast<unsigned char*>(image.get()) + info.row_num * row_bytes
                         : static_cast<unsigned char*>(scratch.get());
    const int result = spng_decode_row(ctx, target, row_bytes);
    if (result == SPNG_EOI) break;
    if (result != SPNG_OK) return {result, info.row_num};
  }
  return {};
}

void png_libspng_rows::convert(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
                               std::span<std::uint32_t> alpha_out) const {
  const unsigned char* source =
      passes ? static_cast<const unsigned char*>(image.get()) + std::size_t{row} * row_bytes : line.data();
  if (channels == 3) {
    const unsigned char* p = source + std::size_t{col} * 3;
    for (std::size_t i = 0; i < out.size(); ++i, p += 3) out[i] = {p[0], p[1], p[2]};
    return;
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::uint32_t s[4];
    const std::size_t at = std::size_t{col} + i;
    for (int k = 0; k < 4; ++k) {
      if (sixteen) {
        // libspng gives 16-bit samples in the host's order.
        std::uint16_t v;
        std::memcpy(&v, source + at * 8 + 2 * k, 2);
        s[k] = v;
      } else {
        s[k] = source[at * 4 + k];
      }
    }
    out[i] = {s[0], s[1], s[2]};
    if (alpha) alpha_out[i] = s[3];
  }
}
