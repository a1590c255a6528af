/*
 * Parses a BMP's headers byte by byte: the 14-byte file header with the 4-byte size of the info
 * header, the rest of that header, any channel masks stored after a 40-byte header, and a palette
 * for at most 8 bits a pixel. Each value is checked as it is read, with faults sent to pm_error.
 * headers_end counts each byte consumed, and the pixel offset is checked against it. bmp_channel
 * then scales one masked field of a 16 or 32-bit pixel to 8 bits.
 */
#include "imagelib/read/bmp_layout.h"

#include <array>
#include <bit>
#include <climits>

namespace {

constexpr std::size_t file_header_bytes = 14;

// Little-endian fields.
std::uint32_t u16(const unsigned char* at) { return at[0] | unsigned{at[1]} << 8; }
std::uint32_t u32(const unsigned char* at) { return u16(at) | u16(at + 2) << 16; }
// Two's complement: bytes 9c ff ff ff give -100, the height of a top-down image of 100 rows.
std::int32_t i32(const unsigned char* at) { return static_cast<std::int32_t>(u32(at)); }

// The next `count` bytes of the headers.
void take_header_bytes(input_buffer& in, unsigned char* to, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // A negative value from next() means the input has ended.
    const int c = in.next();
    if (c < 0) pm_error("BMP: the file ends inside its headers");
    to[i] = static_cast<unsigned char>(c);
  }
}

// A channel's mask, checked to be one run of bits within the pixel.
bmp_mask channel_mask(std::uint32_t mask, unsigned pixel_bits) {
  bmp_mask channel;
  // An empty mask gives bits 0, an absent channel; only alpha can be empty, since set_masks
  // rejects an empty colour mask.
  if (mask == 0) return channel;
  const unsigned low = static_cast<unsigned>(std::countr_zero(mask));
  const std::uint32_t run = mask >> low;
  // run & (run + 1) is 0 only for a run of ones: 0x03e0 gives run 0x1f and passes, while 0x0505
  // gives run 0x505 and fails. For a 16-bit pixel, any mask bit at 16 or above also fails.
  if ((run & (run + 1)) != 0 || (pixel_bits < 32 && mask >> pixel_bits != 0)) {
    pm_error("BMP: the channel mask %08x is not one run of bits within a pixel of %u bits", mask, pixel_bits);
  }
  channel.mask = mask;
  // For 0x7c00, shift 17 moves bit 14 to bit 31, and bits is 5.
  channel.shift = static_cast<unsigned>(std::countl_zero(mask));
  channel.bits = static_cast<unsigned>(std::popcount(mask));
  return channel;
}

void set_masks(bmp_layout& layout, std::uint32_t red, std::uint32_t green, std::uint32_t blue,
               std::uint32_t alpha) {
  if (red == 0 || green == 0 || blue == 0) pm_error("BMP: a colour channel's mask is empty");
  if ((red & green) != 0 || (red & blue) != 0 || (green & blue) != 0 || ((red | green | blue) & alpha) != 0) {
    pm_error("BMP: the channel masks overlap");
  }
  layout.red = channel_mask(red, layout.bits);
  layout.green = channel_mask(green, layout.bits);
  layout.blue = channel_mask(blue, layout.bits);
  layout.alpha_mask = channel_mask(alpha, layout.bits);
}

// Compressions 3 and 6 both mean channel masks; each compression is accepted only with the pixel
// sizes it allows.
bmp_coding coding_of(std::uint32_t compression, unsigned bits) {
  switch (compression) {
    case 0: return bmp_coding::rgb;
    case 1:
      if (bits != 8) pm_error("BMP: RLE8 compression of %u bits a pixel", bits);
      return bmp_coding::rle8;
    case 2:
      if (bits != 4) pm_error("BMP: RLE4 compression of %u bits a pixel", bits);
      return bmp_coding::rle4;
    case 3:
    case 6:
      if (bits != 16 && bits != 32) pm_error("BMP: channel masks for %u bits a pixel", bits);
      return bmp_coding::bitfields;
    case 4: pm_error("BMP: JPEG-compressed pixels are not read");
    case 5: pm_error("BMP: PNG-compressed pixels are not read");
    default: pm_error("BMP: unknown compression %u", compression);
  }
}

}  // namespace

bmp_layout read_bmp_layout(input_buffer& in) {
  bmp_layout layout;
  // Holds the file header plus the info header's 4-byte size; the info array leaves its first 4
  // bytes zero so its offsets match the info header's own.
  std::array<unsigned char, file_header_bytes + 4> file{};
  take_header_bytes(in, file.data(), file.size());
  if (file[0] != 'B' || file[1] != 'M') pm_error("BMP: bad signature");
  layout.pixel_offset = u32(&file[10]);
  const std::uint32_t info_bytes = u32(&file[14]);
  if (info_bytes != 12 && info_bytes != 40 && info_bytes != 52 && info_bytes != 56 && info_bytes != 108 &&
      info_bytes != 124) {
    pm_error("BMP: an info header of %u bytes is not one that is read", info_bytes);
  }
  std::array<unsigned char, 124> info{};
  take_header_bytes(in, info.data() + 4, info_bytes - 4);
  std::uint64_t end = file_header_bytes + info_bytes;

  std::int64_t width = 0, height = 0;
  std::uint32_t planes = 0, compression = 0, colors_used = 0;
  // A 12-byte core header has 16-bit unsigned sizes, no compression field and 3-byte palette
  // entries.
  if (info_bytes == 12) {
    width = u16(&info[4]);
    height = u16(&info[6]);
    planes = u16(&info[8]);
    layout.bits = u16(&info[10]);
  } else {
    width = i32(&info[4]);
    height = i32(&info[8]);
    planes = u16(&info[12]);
    layout.bits = u16(&info[14]);
    compression = u32(&info[16]);
    colors_used = u32(&info[32]);
  }
  if (width <= 0) pm_error("BMP: the width %lld is not positive", static_cast<long long>(width));
  if (height == 0) pm_error("BMP: the height is 0");
  if (height == INT32_MIN) pm_error("BMP: the height %lld has no size", static_cast<long long>(height));
  if (planes != 1) pm_error("BMP: %u planes, not 1", planes);
  switch (layout.bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: pm_error("BMP: %u bits a pixel is not read", layout.bits);
  }
  layout.cols = static_cast<std::uint32_t>(width);
  layout.top_down = height < 0;
  // A negative height marks rows stored top-down: -100 gives top_down and 100 rows.
  layout.rows = static_cast<std::uint32_t>(height < 0 ? -height : height);
  layout.coding = coding_of(compression, layout.bits);
  if (layout.top_down && layout.coding != bmp_coding::rgb && layout.coding != bmp_coding::bitfields) {
    pm_error("BMP: a top-down image cannot be RLE-compressed");
  }

  if (layout.coding == bmp_coding::bitfields) {
    std::uint32_t alpha = 0;
    std::array<unsigned char, 16> masks{};
    // After a 40-byte header the masks follow in the file and count towards `end`, with a fourth,
    // alpha mask for compression 6. Longer headers hold the masks at offset 40 and, from 56 bytes,
    // alpha at 52.
    if (info_bytes == 40) {
      // The masks follow the header: three, or four with alpha.
      const std::size_t count = compression == 6 ? 16 : 12;
      take_header_bytes(in, masks.data(), count);
      end += count;
      if (compression == 6) alpha = u32(&masks[12]);
    } else {
      std::copy(info.begin() + 40, info.begin() + 52, masks.begin());
      if (info_bytes >= 56) alpha = u32(&info[52]);
    }
    set_masks(layout, u32(&masks[0]), u32(&masks[4]), u32(&masks[8]), alpha);
  } else if (layout.bits == 16) {
    set_masks(layout, 0x7c00, 0x03e0, 0x001f, 0);
  } else if (layout.bits == 32) {
    // The top byte of BI_RGB pixels is not alpha.
    set_masks(layout, 0xff0000, 0xff00, 0xff, 0);
  }

  // A colors_used of 0 means a full palette: 8 bits give 256 entries of 4 bytes, adding 1024 to
  // end. Fewer entries are accepted, but not more than the indexes reach; above 8 bits no palette
  // is read.
  if (layout.bits <= 8) {
    const std::uint32_t most = std::uint32_t{1} << layout.bits;
    const std::uint32_t count = colors_used == 0 ? most : colors_used;
    if (count > most) pm_error("BMP: a palette of %u colours, more than %u-bit indexes reach", count, layout.bits);
    const std::size_t entry = info_bytes == 12 ? 3 : 4;
    std::array<unsigned char, 4> bgr{};
    layout.palette.resize(count);
    for (rgb_pixel& color : layout.palette) {
      take_header_bytes(in, bgr.data(), entry);
      color = {bgr[2], bgr[1], bgr[0]};
    }
    end += std::uint64_t{count} * entry;
  }
  layout.headers_end = end;
  // The pixel data may start past the headers, leaving a gap, but not inside them.
  if (layout.pixel_offset < end) {
    pm_error("BMP: the pixel data's offset %u lies inside the headers, which end at %llu", layout.pixel_offset,
             static_cast<unsigned long long>(end));
  }
  return layout;
}

unsigned bmp_channel(std::uint32_t pixel, const bmp_mask& mask) {
  if (mask.bits == 0) return 0;
  // The channel's bits move to the top of 32 and the high 16 are kept: mask 0x7c00 on pixel 0x7c00
  // gives 0xf800.
  std::uint32_t wide = ((pixel & mask.mask) << mask.shift) >> 16;
  if (mask.bits == 5) wide |= (wide & 0xe000) >> 5;
  if (mask.bits == 6) wide |= (wide & 0xc000) >> 6;
  // The 5-bit repeat turns 0xf800 into 0xff00, and this repeat makes it 0xffff; a 4-bit 0xf
  // becomes 0xf0f0.
  if (mask.bits <= 8) wide |= (wide & 0xff00) >> 8;
  // Scales 16 bits to 8 with rounding: 0xffff gives 255, 0xf0f0 gives 240 and 0x8080 gives 128.
  return ((wide + 128) - ((wide + 128) >> 8)) >> 8;
}
