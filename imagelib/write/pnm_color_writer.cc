/*
 * Writes RGB pixels or palette indexes as a PPM (binary P6 or plain P3) or as a PAM of RGB_ALPHA.
 * Bytes gather in a buffer of one output block plus slack, which goes to the byte sink whenever
 * the next chunk would not fit. The constructor encodes the palette and puts the header in that
 * buffer, so the header comes before any pixel. write_pixels and write_indexes then append
 * samples: one byte each up to maxval 255, two big-endian bytes above. finish passes on the rest
 * and commits the sink.
 */
#include "imagelib/write/pnm_color_writer.h"

#include <algorithm>
#include <cstring>

#include "imagelib/memory_policy.h"

namespace {

// Room kept at the end of the buffer for the 8-byte palette copies.
constexpr std::size_t slack = 8;

}  // namespace

// The palette must be encoded before any index is written; the header only fills the buffer here
// and reaches the sink at the first flush.
pnm_color_writer::pnm_color_writer(byte_sink& sink, std::uint32_t cols, std::uint32_t rows,
                                   std::uint32_t maxval, bool plain, bool alpha,
                                   std::span<const rgb_pixel> palette)
    : sink(sink),
      cols(cols),
      rows(rows),
      maxval(maxval),
      plain(plain),
      alpha(alpha),
      buffer(memory_policy::output_block_bytes + slack) {
  encode_palette(palette);
  write_header();
}

// A PPM without alpha: any nonzero forceplain chooses plain P3.
pnm_color_writer::pnm_color_writer(byte_sink& sink, std::uint32_t cols, std::uint32_t rows,
                                   std::uint32_t maxval, int forceplain,
                                   std::span<const rgb_pixel> palette)
    : pnm_color_writer(sink, cols, rows, maxval, forceplain != 0, false, palette) {}

// The tag chooses a binary PAM with alpha; plain output is never used with it.
pnm_color_writer::pnm_color_writer(byte_sink& sink, std::uint32_t cols, std::uint32_t rows,
                                   std::uint32_t maxval, with_opaque_alpha,
                                   std::span<const rgb_pixel> palette)
    : pnm_color_writer(sink, cols, rows, maxval, false, true, palette) {}

void pnm_color_writer::write_header() {
  char header[128];
  // The longest header, with three 10-digit numbers, stays well inside the 128 bytes.
  const int length =
      alpha ? std::snprintf(header, sizeof header,
                            "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL %u\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                            cols, rows, maxval)
            : std::snprintf(header, sizeof header, "%s\n%u %u\n%u\n", plain ? "P3" : "P6", cols,
                            rows, maxval);
  put(header, static_cast<std::size_t>(length));
}

std::size_t pnm_color_writer::bytes_per_pixel() const {
  // For example, alpha with maxval 1023 gives 4 × 2 = 8 bytes, and RGB with maxval 255 gives 3.
  return (alpha ? 4 : 3) * (maxval > 255 ? 2 : 1);
}

void pnm_color_writer::flush() {
  if (used == 0) return;
  sink.put({buffer.data(), used});
  used = 0;
}

// Room for `count` bytes (at most a block) at buffer + used.
unsigned char* pnm_color_writer::room(std::size_t count) {
  // The slack is left out of the free room, so an 8-byte entry copied at the last pixel's place
  // never runs past the buffer.
  if (buffer.size() - slack - used < count) flush();
  return buffer.data() + used;
}

void pnm_color_writer::put(const char* text, std::size_t count) {
  std::memcpy(room(count), text, count);
  used += count;
}

void pnm_color_writer::write_pixels(std::span<const rgb_pixel> pixels,
                                    std::span<const std::uint8_t> opaque) {
  if (plain) {
    write_plain(pixels);
    return;
  }
  const bool two_byte = maxval > 255;
  const std::size_t pixel_bytes = bytes_per_pixel();
  // Whole pixels a block, so each pass of the loop fits in room() after at most one flush.
  const std::size_t per_block = memory_policy::output_block_bytes / pixel_bytes;
  std::size_t done = 0;
  while (done < pixels.size()) {
    const std::size_t count = std::min(pixels.size() - done, per_block);
    unsigned char* p = room(count * pixel_bytes);
    const rgb_pixel* pixel = pixels.data() + done;
    if (alpha) {
      for (std::size_t i = 0; i < count; ++i) {
        // Alpha is all or nothing: maxval for an opaque pixel, 0 for a clear one.
        const std::uint32_t a = opaque[done + i] ? maxval : 0;
        for (const std::uint32_t sample : {pixel[i].red, pixel[i].green, pixel[i].blue, a}) {
          if (two_byte) *p++ = static_cast<unsigned char>(sample >> 8);
          *p++ = static_cast<unsigned char>(sample);
        }
      }
    } else if (two_byte) {
      for (std::size_t i = 0; i < count; ++i, p += 6) {
        p[0] = static_cast<unsigned char>(pixel[i].red >> 8);
        p[1] = static_cast<unsigned char>(pixel[i].red);
        p[2] = static_cast<unsigned char>(pixel[i].green >> 8);
        p[3] = static_cast<unsigned char>(pixel[i].green);
        p[4] = static_cast<unsigned char>(pixel[i].blue >> 8);
        p[5] = static_cast<unsigned char>(pixel[i].blue);
      }
    } else {
      for (std::size_t i = 0; i < count; ++i, p += 3) {
        p[0] = static_cast<unsigned char>(pixel[i].red);
        p[1] = static_cast<unsigned char>(pixel[i].green);
        p[2] = static_cast<unsigned char>(pixel[i].blue);
      }
    }
    used += count * pixel_bytes;
    done += count;
  }
}

// Plain rows: samples separated by single spaces, lines of at most 70
// characters, each row ending its line.
void pnm_color_writer::write_plain(std::span<const rgb_pixel> pixels) {
  for (const rgb_pixel& pixel : pixels) {
    for (const std::uint32_t sample : {pixel.red, pixel.green, pixel.blue}) {
      char digits[16];
      const int length = std::snprintf(digits, sizeof digits, "%u", sample);
      const auto count = static_cast<std::size_t>(length);
      if (line != 0 && line + 1 + count > 70) {
        put("\n", 1);
        line = 0;
      } else if (line != 0) {
        put(" ", 1);
        ++line;
      }
      put(digits, count);
      line += count;
    }
    // col counts across calls, so a row may arrive in several spans and still end its line.
    if (++col == cols) {
      put("\n", 1);
      line = 0;
      col = 0;
    }
  }
}

void pnm_color_writer::encode_palette(std::span<const rgb_pixel> palette) {
  // Each entry holds a colour's 3 or 6 sample bytes, zero-padded to 8, so expand copies a whole
  // pixel with one fixed-size memcpy.
  encoded_palette.assign(palette.size(), 0);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    unsigned char bytes[8] = {};
    const rgb_pixel& p = palette[i];
    if (maxval > 255) {
      const std::uint32_t samples[3] = {p.red, p.green, p.blue};
      for (int s = 0; s < 3; ++s) {
        bytes[2 * s] = static_cast<unsigned char>(samples[s] >> 8);
        bytes[2 * s + 1] = static_cast<unsigned char>(samples[s]);
      }
    } else {
      bytes[0] = static_cast<unsigned char>(p.red);
      bytes[1] = static_cast<unsigned char>(p.green);
      bytes[2] = static_cast<unsigned char>(p.blue);
    }
    std::memcpy(&encoded_palette[i], bytes, 8);
  }
}

template <class Index>
void pnm_color_writer::expand(std::span<const Index> indexes, std::span<const std::uint8_t> opaque) {
  const std::size_t pixel_bytes = bytes_per_pixel();
  const std::size_t per_block = memory_policy::output_block_bytes / pixel_bytes;
  const std::uint64_t* entries = encoded_palette.data();
  // The alpha sample follows the colour's 3 or 6 bytes.
  const std::size_t alpha_at = maxval > 255 ? 6 : 3;
  // Maxval's big-endian bytes: an opaque alpha is its low byte at 8 bits and both bytes at 16.
  const unsigned char top[2] = {static_cast<unsigned char>(maxval >> 8),
                                static_cast<unsigned char>(maxval)};
  const unsigned char* opaque_bytes = maxval > 255 ? top : top + 1;
  const unsigned char clear[2] = {0, 0};
  std::size_t done = 0;
  while (done < indexes.size()) {
    const std::size_t count = std::min(indexes.size() - done, per_block);
    unsigned char* p = room(count * pixel_bytes);
    const Index* index = indexes.data() + done;
    if (alpha) {
      for (std::size_t i = 0; i < count; ++i, p += pixel_bytes) {
        // All 8 bytes are copied, but p advances only pixel_bytes (3, 4, 6 or 8), so the next
        // pixel overwrites the excess. The slack holds the excess past the last one.
        std::memcpy(p, &entries[index[i]], 8);
        // This overwrites the entry's zero padding with the alpha. For example, maxval 1023 writes
        // {3, 255} at bytes 6 and 7, and maxval 255 writes 255 at byte 3.
        std::memcpy(p + alpha_at, opaque[done + i] ? opaque_bytes : clear, pixel_bytes - alpha_at);
      }
    } else {
      for (std::size_t i = 0; i < count; ++i, p += pixel_bytes) {
        std::memcpy(p, &entries[index[i]], 8);
      }
    }
    used += count * pixel_bytes;
    done += count;
  }
}

void pnm_color_writer::write_indexes(std::span<const std::uint8_t> indexes,
                                     std::span<const std::uint8_t> opaque) {
  expand(indexes, opaque);
}

void pnm_color_writer::write_indexes(std::span<const std::uint16_t> indexes,
                                     std::span<const std::uint8_t> opaque) {
  expand(indexes, opaque);
}

void pnm_color_writer::finish() {
  // The buffered bytes go out before commit, so the sink holds everything when it is committed.
  flush();
  sink.commit();
}
