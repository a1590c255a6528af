/*
 * Writes a PPM image through one block buffer, from whole pixels or from palette indexes expanded
 * through a byte-encoded copy of the palette. Every write lands in `buffer` through room() or
 * put(). flush() sends the filled part to the stream or, while `hold` is set, appends it to
 * `held`, so the header can go out last. Plain output keeps its line length and column in members,
 * so a row may arrive over several calls. finish() must follow the last pixels.
 */
#include "imagelib/ppm_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "imagelib/memory_policy.h"

namespace {

// Room kept at the end of the buffer for the 8-byte palette copies.
constexpr std::size_t slack = 8;

}  // namespace

// The buffer is one output block plus slack; without hold, the header goes out before any pixel.
ppm_writer::ppm_writer(std::FILE* stream, std::uint32_t cols, std::uint32_t rows,
                       std::uint32_t maxval, int forceplain, bool hold)
    : stream(stream),
      cols(cols),
      rows(rows),
      maxval(maxval),
      plain(forceplain != 0),
      hold(hold),
      buffer(memory_policy::output_block_bytes + slack) {
  if (!hold) write_header();
}

void ppm_writer::write_header() {
  char header[64];
  const int length = std::snprintf(header, sizeof header, "%s\n%u %u\n%u\n",
                                   plain ? "P3" : "P6", cols, rows, maxval);
  put(header, static_cast<std::size_t>(length));
}

void ppm_writer::flush() {
  if (used == 0) return;
  // While holding, the buffered bytes are copied into `held`; once held.room() has returned null,
  // hold_failed stays set and later flushes copy nothing.
  if (hold) {
    unsigned char* target = hold_failed ? nullptr : held.room(used);
    if (target == nullptr) {
      hold_failed = true;
    } else {
      std::memcpy(target, buffer.data(), used);
      held.keep(used);
    }
  } else if (std::fwrite(buffer.data(), 1, used, stream) != used) {
    pm_error("error writing the output: %s", std::strerror(errno));
  }
  used = 0;
}

// Room for `count` bytes (at most a block) at buffer + used.
unsigned char* ppm_writer::room(std::size_t count) {
  // The slack is left out of the room offered, so count may be at most output_block_bytes, and an
  // 8-byte palette copy that starts inside the offered room still ends inside the buffer.
  if (buffer.size() - slack - used < count) flush();
  return buffer.data() + used;
}

void ppm_writer::put(const char* text, std::size_t count) {
  std::memcpy(room(count), text, count);
  used += count;
}

void ppm_writer::write_pixels(std::span<const rgb_pixel> pixels) {
  if (plain) {
    write_plain(pixels);
    return;
  }
  const bool two_byte = maxval > 255;
  const std::size_t bytes_per_pixel = two_byte ? 6 : 3;
  // Each batch of per_block pixels fits in one output block, which room() always has free after a
  // flush.
  const std::size_t per_block = memory_policy::output_block_bytes / bytes_per_pixel;
  std::size_t done = 0;
  while (done < pixels.size()) {
    const std::size_t count = std::min(pixels.size() - done, per_block);
    unsigned char* p = room(count * bytes_per_pixel);
    const rgb_pixel* pixel = pixels.data() + done;
    if (two_byte) {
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
    used += count * bytes_per_pixel;
    done += count;
  }
}

// Plain rows: samples separated by single spaces, lines of at most 70
// characters, each row ending its line.
void ppm_writer::write_plain(std::span<const rgb_pixel> pixels) {
  // `line` and `col` live in the object, so the 70-character limit and the end of a row carry over
  // between calls: with cols 2, a row given as two calls of one pixel each still gets its newline
  // after the second pixel.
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
    if (++col == cols) {
      put("\n", 1);
      line = 0;
      col = 0;
    }
  }
}

// Each entry is an 8-byte word holding the pixel's 3 or 6 output bytes followed by zeros; copying
// with memcpy in and out keeps the byte order on any host. The entries are encoded again only when
// the palette's address or size differs from the previous call's.
void ppm_writer::encode_palette(std::span<const rgb_pixel> palette) {
  if (palette_source == palette.data() && encoded_palette.size() == palette.size()) return;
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
  palette_source = palette.data();
}

// Each pixel copies a whole 8-byte entry but advances only 3 or 6 bytes, so the next pixel
// overwrites the extra bytes, and the last pixel's extra bytes (up to 5) fall into the slack. Each
// index must be below the palette's size.
template <class Index>
void ppm_writer::expand(std::span<const Index> indexes, std::span<const rgb_pixel> palette) {
  encode_palette(palette);
  const std::size_t bytes_per_pixel = maxval > 255 ? 6 : 3;
  const std::size_t per_block = memory_policy::output_block_bytes / bytes_per_pixel;
  const std::uint64_t* entries = encoded_palette.data();
  std::size_t done = 0;
  while (done < indexes.size()) {
    const std::size_t count = std::min(indexes.size() - done, per_block);
    unsigned char* p = room(count * bytes_per_pixel);
    const Index* index = indexes.data() + done;
    for (std::size_t i = 0; i < count; ++i, p += bytes_per_pixel) {
      std::memcpy(p, &entries[index[i]], 8);
    }
    used += count * bytes_per_pixel;
    done += count;
  }
}

void ppm_writer::write_indexes(std::span<const std::uint8_t> indexes,
                               std::span<const rgb_pixel> palette) {
  expand(indexes, palette);
}

void ppm_writer::write_indexes(std::span<const std::uint16_t> indexes,
                               std::span<const rgb_pixel> palette) {
  expand(indexes, palette);
}

void ppm_writer::finish() {
  if (!hold) {
    flush();
    return;
  }
  // The order matters: the rest of the raster goes into `held` first, then hold is cleared so that
  // the header's flush reaches the stream, and only then are the held bytes written after it.
  flush();  // the last of the raster, into the held bytes
  hold = false;
  write_header();
  flush();
  held.for_each([this](std::span<const unsigned char> bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
      pm_error("error writing the output: %s", std::strerror(errno));
    }
  });
}
