/*
 * Writes pixel indexes as packed PNM or PAM samples. Each factory builds a header (P5, P7 or P4,
 * or none for raw output) and a table `codes` that maps each index to the sample value written for
 * it. write_indexes sends each index through that table, adds an alpha sample when `alpha` is set,
 * packs samples narrower than 8 bits into bytes and pads each row to a whole byte. It writes the
 * buffer each time it reaches output_block_bytes. The header sits at the front of the buffer, so
 * it goes out with the first flush, and finish writes whatever is left.
 */
#include "imagelib/packed_writer.h"

#include <cerrno>
#include <cstring>

#include "imagelib/memory_policy.h"

packed_writer::packed_writer(std::FILE* stream, std::uint32_t cols, std::string header,
                             unsigned bits, std::vector<std::uint32_t> codes,
                             std::uint32_t opaque_code, bool alpha)
    : stream(stream), cols(cols), bits(bits), codes(std::move(codes)), opaque_code(opaque_code),
      alpha(alpha) {
  buffer.reserve(memory_policy::output_block_bytes + 2);
  buffer.assign(header.begin(), header.end());
}

packed_writer packed_writer::gray(std::FILE* stream, std::uint32_t cols, std::uint32_t rows,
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
  // A maxval above 255 takes two-byte samples. The alpha sample of an opaque pixel is maxval.
  return {stream, cols, header, maxval > 255 ? 16u : 8u, std::move(codes), maxval, alpha};
}

packed_writer packed_writer::bitmap(std::FILE* stream, std::uint32_t cols, std::uint32_t rows,
                                    const std::vector<bool>& black, bool alpha) {
  std::vector<std::uint32_t> codes;
  char header[128];
  if (alpha) {
    // PAM's black and white: 0 black, 1 white, a byte a sample.
    for (bool b : black) codes.push_back(b ? 0 : 1);
    std::snprintf(header, sizeof header,
                  "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n",
                  cols, rows);
    return {stream, cols, header, 8, std::move(codes), 1, true};
  }
  // PBM's bits: 1 black.
  for (bool b : black) codes.push_back(b ? 1 : 0);
  std::snprintf(header, sizeof header, "P4\n%u %u\n", cols, rows);
  // One bit a pixel and no alpha: opaque_code is unused here.
  return {stream, cols, header, 1, std::move(codes), 0, false};
}

// Raw output has no header, and index i is written as the value i. The row count goes unused.
packed_writer packed_writer::raw(std::FILE* stream, std::uint32_t cols, std::uint32_t,
                                 unsigned bits, std::size_t colors) {
  std::vector<std::uint32_t> codes(colors);
  for (std::size_t i = 0; i < colors; ++i) codes[i] = static_cast<std::uint32_t>(i);
  return {stream, cols, "", bits, std::move(codes), 0, false};
}

void packed_writer::flush() {
  // A short fwrite is reported as a write error.
  if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), stream) != buffer.size()) {
    pm_error("error writing the output: %s", std::strerror(errno));
  }
  buffer.clear();
}

// One sample: packed into the current byte below 8 bits, else whole bytes,
// most significant first.
void packed_writer::put(std::uint32_t code, unsigned width) {
  // Whole-byte samples: a 16-bit sample writes its high byte first.
  if (width >= 8) {
    if (width == 16) buffer.push_back(static_cast<unsigned char>(code >> 8));
    buffer.push_back(static_cast<unsigned char>(code));
  } else {
    // The code is shifted to sit just below the bits already pending. With width 1, the first
    // sample lands in bit 7 and the next in bit 6. pending reaches exactly 8 only when width
    // divides 8, as 1, 2 and 4 do.
    pending += width;
    byte = static_cast<unsigned char>(byte | code << (8 - pending));
    if (pending == 8) {
      buffer.push_back(byte);
      byte = 0;
      pending = 0;
    }
  }
}

template <class Index>
void packed_writer::write_indexes(std::span<const Index> indexes, std::span<const rgb_pixel>,
                                  std::span<const std::uint8_t> opaque) {
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    put(codes[indexes[i]], bits);
    // An alpha sample follows each colour sample: opaque_code where `opaque` is nonzero, otherwise
    // 0.
    if (alpha) put(opaque[i] ? opaque_code : 0, bits);
    // col persists across calls, so a row may arrive split over several spans and still be padded
    // only at its true end.
    if (++col == cols) {
      // A row ends on a whole byte.
      if (pending != 0) {
        buffer.push_back(byte);
        byte = 0;
        pending = 0;
      }
      col = 0;
    }
    // The size is checked after each pixel, so the buffer passes the block size by at most one
    // pixel's bytes and its row padding.
    if (buffer.size() >= memory_policy::output_block_bytes) flush();
  }
}

template void packed_writer::write_indexes(std::span<const std::uint8_t>,
                                           std::span<const rgb_pixel>,
                                           std::span<const std::uint8_t>);
template void packed_writer::write_indexes(std::span<const std::uint16_t>,
                                           std::span<const rgb_pixel>,
                                           std::span<const std::uint8_t>);

// A partial byte is written at each row end, so once every row has been written nothing is left in
// `byte`, and flushing the buffer completes the output.
void packed_writer::finish() { flush(); }
