#include "imagelib/read/png_trailer_check.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "imagelib/read/png_image_data.h"
#include "imagelib/read/png_inflate.h"
#include "imagelib/read/png_spng_context.h"

namespace {

void put_u32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void put_chunk(std::vector<unsigned char>& out, const char* type, std::span<const unsigned char> data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32(out, png_crc(0, {out.data() + start, out.size() - start}));
}

// The chunks before the image data whose content libspng keeps: those that
// bear on how it checks the chunks after it.
bool kept_chunk(const unsigned char* type) {
  static const char* const kept[] = {"PLTE", "cHRM", "gAMA", "iCCP", "sBIT", "sRGB", "tEXt", "zTXt", "iTXt",
                                     "bKGD", "hIST", "tRNS", "pHYs", "sPLT", "tIME", "oFFs", "eXIf"};
  for (const char* k : kept) {
    if (std::memcmp(type, k, 4) == 0) return true;
  }
  return false;
}

// A stand-in for the file up to the end of its image data, from the bytes
// libspng read up to its first image data chunk's header (`head`): the same
// kept chunks, for an image of one pixel, and that pixel's image data.
// Empty when `head` does not end so.
std::vector<unsigned char> stand_in_head(const std::vector<unsigned char>& head, std::size_t pixel_bytes,
                                         std::uint32_t& first_length) {
  if (head.size() < 8) return {};
  std::vector<unsigned char> out(head.begin(), head.begin() + 8);
  std::size_t at = 8;
  while (at + 8 <= head.size()) {
    const std::uint32_t length = png_read_u32(head.data() + at);
    const unsigned char* type = head.data() + at + 4;
    if (at + 8 == head.size()) {
      if (std::memcmp(type, "IDAT", 4) != 0) return {};
      first_length = length;
      // One row of one pixel, unfiltered.
      const std::vector<unsigned char> raw(1 + pixel_bytes, 0);
      std::vector<unsigned char> packed(compressBound(static_cast<uLong>(raw.size())));
      uLongf packed_size = static_cast<uLongf>(packed.size());
      if (compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return {};
      packed.resize(packed_size);
      put_chunk(out, "IDAT", packed);
      return out;
    }
    if (at + 12 + std::size_t{length} > head.size()) return {};
    const std::span<const unsigned char> data(head.data() + at + 8, length);
    if (std::memcmp(type, "IHDR", 4) == 0) {
      std::vector<unsigned char> one(data.begin(), data.end());
      if (one.size() != 13) return {};
      std::fill(one.begin(), one.begin() + 8, 0);
      one[3] = one[7] = 1;
      put_chunk(out, "IHDR", one);
    } else if (kept_chunk(type)) {
      out.insert(out.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                 head.begin() + static_cast<std::ptrdiff_t>(at + 12 + length));
    }
    at += 12 + std::size_t{length};
  }
  return {};
}

}  // namespace

void png_trailer_check::record(std::span<const unsigned char> bytes) {
  if (!recording) return;
  if (head.size() + bytes.size() > most_head_bytes) {
    drop();  // too much to keep: libspng decodes the rows
    return;
  }
  head.insert(head.end(), bytes.begin(), bytes.end());
}

void png_trailer_check::drop() {
  recording = false;
  head = {};
}

std::optional<std::uint32_t> png_trailer_check::make_stand_in(std::size_t pixel_bytes) {
  if (!recording) return std::nullopt;
  recording = false;
  std::uint32_t first_length = 0;
  stand_in = stand_in_head(head, pixel_bytes, first_length);
  head = {};
  if (stand_in.empty()) return std::nullopt;
  return first_length;
}

std::size_t png_trailer_check::replay(unsigned char* out, std::size_t length) {
  const std::size_t count = std::min(length, stand_in.size() - stand_in_at);
  if (count == 0) return 0;
  std::memcpy(out, stand_in.data() + stand_in_at, count);
  stand_in_at += count;
  return count;
}

int png_trailer_check::check(spng_rw_fn* read, void* user) {
  const png_context ctx = png_new_context();
  if (const int result = png_read_settings(ctx.get(), read, user)) return result;
  if (const int result = spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA16, SPNG_DECODE_PROGRESSIVE)) {
    return result;
  }
  unsigned char pixel[8];
  const int result = spng_decode_row(ctx.get(), pixel, sizeof pixel);
  if (result != SPNG_OK && result != SPNG_EOI) return result;
  return spng_decode_chunks(ctx.get());
}
