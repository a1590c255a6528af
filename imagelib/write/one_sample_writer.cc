#include "imagelib/write/one_sample_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "imagelib/memory_policy.h"

one_sample_writer::one_sample_writer(byte_sink& sink, std::uint32_t cols, std::string header,
                                     unsigned bits, std::vector<std::uint32_t> codes,
                                     std::uint32_t opaque_code, bool alpha)
    : sink(&sink), cols(cols), bits(bits), codes(std::move(codes)), opaque_code(opaque_code),
      alpha(alpha), buffer(memory_policy::output_block_bytes) {
  std::copy(header.begin(), header.end(), buffer.begin());
  used = header.size();
}

one_sample_writer one_sample_writer::gray(byte_sink& sink, std::uint32_t cols, std::uint32_t rows,
                                          std::uint32_t maxval, std::vector<std::uint32_t> codes,
                                          bool alpha) {
  char header[128];
  if (alpha) {
    std::snprintf(header, sizeof header,
                  "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 2\nMAXVAL %u\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n",
                  cols, rows, maxval);
  } else {
    std::snprintf(header, sizeof header, "P5\n%u %u\n%u\n", cols, rows, maxval);
  }
  return {sink, cols, header, maxval > 255 ? 16u : 8u, std::move(codes), maxval, alpha};
}

one_sample_writer one_sample_writer::bitmap(byte_sink& sink, std::uint32_t cols, std::uint32_t rows,
                                            const std::vector<bool>& black, bool alpha) {
  std::vector<std::uint32_t> codes;
  char header[128];
  if (alpha) {
    // PAM's black and white: 0 black, 1 white, a byte a sample.
    for (bool b : black) codes.push_back(b ? 0 : 1);
    std::snprintf(header, sizeof header,
                  "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n",
                  cols, rows);
    return {sink, cols, header, 8, std::move(codes), 1, true};
  }
  // PBM's bits: 1 black.
  for (bool b : black) codes.push_back(b ? 1 : 0);
  std::snprintf(header, sizeof header, "P4\n%u %u\n", cols, rows);
  return {sink, cols, header, 1, std::move(codes), 0, false};
}

one_sample_writer one_sample_writer::raw(byte_sink& sink, std::uint32_t cols, std::uint32_t,
                                         unsigned bits, std::size_t colors) {
  std::vector<std::uint32_t> codes(colors);
  for (std::size_t i = 0; i < colors; ++i) codes[i] = static_cast<std::uint32_t>(i);
  return {sink, cols, "", bits, std::move(codes), 0, false};
}

void one_sample_writer::flush() {
  if (used != 0) sink->put({buffer.data(), used});
  used = 0;
}

template <class Index>
void one_sample_writer::write_any(std::span<const Index> indexes,
                                  std::span<const std::uint8_t> opaque) {
  const std::uint32_t* code = codes.data();
  std::size_t done = 0;
  while (done < indexes.size()) {
    // At most the rest of the row, and what the buffer has room for at 4
    // bytes a pixel (two 16-bit samples), less one for a row's last byte.
    const std::size_t room = (buffer.size() - used) / 4;
    if (room < 64) {
      flush();
      continue;
    }
    const std::size_t count =
        std::min({indexes.size() - done, std::size_t{cols - col}, room - 1});
    unsigned char* out = buffer.data() + used;
    const Index* index = indexes.data() + done;
    if (bits >= 8) {
      const std::uint8_t* alive = alpha ? opaque.data() + done : nullptr;
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t sample = code[index[i]];
        if (bits == 16) *out++ = static_cast<unsigned char>(sample >> 8);
        *out++ = static_cast<unsigned char>(sample);
        if (alive != nullptr) {
          const std::uint32_t a = alive[i] ? opaque_code : 0;
          if (bits == 16) *out++ = static_cast<unsigned char>(a >> 8);
          *out++ = static_cast<unsigned char>(a);
        }
      }
    } else {
      // Bits into the current byte, most significant first.
      for (std::size_t i = 0; i < count; ++i) {
        pending += bits;
        byte = static_cast<unsigned char>(byte | code[index[i]] << (8 - pending));
        if (pending == 8) {
          *out++ = byte;
          byte = 0;
          pending = 0;
        }
      }
    }
    used = static_cast<std::size_t>(out - buffer.data());
    done += count;
    col += static_cast<std::uint32_t>(count);
    if (col == cols) {
      // A row ends on a whole byte.
      if (pending != 0) {
        buffer[used++] = byte;
        byte = 0;
        pending = 0;
      }
      col = 0;
    }
  }
}

void one_sample_writer::write_indexes(std::span<const std::uint8_t> indexes,
                                      std::span<const std::uint8_t> opaque) {
  write_any(indexes, opaque);
}

void one_sample_writer::write_indexes(std::span<const std::uint16_t> indexes,
                                      std::span<const std::uint8_t> opaque) {
  write_any(indexes, opaque);
}

void one_sample_writer::write_pixels(std::span<const rgb_pixel>, std::span<const std::uint8_t>) {
  std::abort();
}

void one_sample_writer::finish() {
  flush();
  sink->commit();
}
