/*
 * Writes images of one sample per pixel, plus an optional alpha sample, from palette indexes. Each
 * index is looked up in codes and written as an 8- or 16-bit sample, or packed several to a byte.
 * The factory functions choose the header (PGM, PAM, PBM or none) and the codes. The planar raw
 * form holds one set of codes per plane and moves on to the next after plane_rows rows. Output
 * gathers in buffer, which starts with the header and goes to the sink in flush, where any
 * inversion is applied; a partly filled byte carries across calls and is written at each row's
 * end.
 */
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
  // The header leads the first flush; it must fit within output_block_bytes.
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
  // Samples are 16-bit above maxval 255; opaque_code is maxval, the alpha of an opaque pixel.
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
    // opaque_code 1 is full opacity at MAXVAL 1.
    return {sink, cols, header, 8, std::move(codes), 1, true};
  }
  // PBM's bits: 1 black.
  for (bool b : black) codes.push_back(b ? 1 : 0);
  std::snprintf(header, sizeof header, "P4\n%u %u\n", cols, rows);
  return {sink, cols, header, 1, std::move(codes), 0, false};
}

// Bare indexes, each written as itself; with no header, rows are not needed.
one_sample_writer one_sample_writer::raw(byte_sink& sink, std::uint32_t cols, std::uint32_t,
                                         unsigned bits, std::size_t colors) {
  std::vector<std::uint32_t> codes(colors);
  for (std::size_t i = 0; i < colors; ++i) codes[i] = static_cast<std::uint32_t>(i);
  return {sink, cols, "", bits, std::move(codes), 0, false};
}

one_sample_writer one_sample_writer::raw(byte_sink& sink, std::uint32_t cols, std::uint32_t rows,
                                         unsigned bits, std::size_t colors, raw_packing packing) {
  if (!packing.planes) {
    one_sample_writer writer = raw(sink, cols, rows, bits, colors);
    writer.lsb_first = packing.lsb_first;
    // flip is applied to whole bytes at flush, so it inverts a row's padding bits too.
    writer.flip = packing.invert ? 0xff : 0;
    return writer;
  }
  // The codes of every plane one after the other: plane k (from 1) marks
  // index k with 0, ink, and every other index with 1, paper.
  std::vector<std::uint32_t> codes;
  // With colors 4 there are planes 1 to 3 and 12 codes, plane 2's being 1, 1, 0, 1.
  for (std::size_t plane = 1; plane < colors; ++plane) {
    for (std::size_t i = 0; i < colors; ++i) codes.push_back(i == plane ? 0 : 1);
  }
  one_sample_writer writer(sink, cols, "", 1, std::move(codes), 0, false);
  writer.lsb_first = packing.lsb_first;
  writer.flip = packing.invert ? 0xff : 0;
  // After this many rows, end_row moves plane_codes to the next plane.
  writer.plane_rows = rows;
  writer.plane_colors = colors;
  return writer;
}

void one_sample_writer::flush() {
  // Inversion is done on bytes already packed; only raw writers set flip, and they have no header.
  if (flip != 0) {
    for (std::size_t i = 0; i < used; ++i) buffer[i] ^= flip;
  }
  if (used != 0) sink->put({buffer.data(), used});
  used = 0;
}

template <unsigned width, bool lsb_first, class Index>
unsigned char* one_sample_writer::pack(const Index* index, std::size_t count, unsigned char* out) {
  // plane_codes offsets codes to the current plane; it stays 0 for writers that are not planar.
  const std::uint32_t* code = codes.data() + plane_codes;
  std::size_t i = 0;
  const auto one = [&] {
    // Most significant first, the first pixel takes the top bits: width 2 and pending 2 give shift
    // 4. A full byte is written, and a partial one stays in byte and pending for the next call.
    const unsigned shift = lsb_first ? pending : 8 - width - pending;
    byte = static_cast<unsigned char>(byte | code[index[i++]] << shift);
    pending += width;
    if (pending == 8) {
      *out++ = byte;
      byte = 0;
      pending = 0;
    }
  };
  while (pending != 0 && i < count) one();
  // Whole bytes at a time, their shifts known.
  constexpr unsigned per_byte = 8 / width;
  // Reached with pending 0, so each byte starts fresh and its shifts are fixed.
  for (; i + per_byte <= count; i += per_byte) {
    unsigned value = 0;
    for (unsigned k = 0; k < per_byte; ++k) {
      value |= code[index[i + k]] << (lsb_first ? k * width : 8 - width - k * width);
    }
    *out++ = static_cast<unsigned char>(value);
  }
  while (i < count) one();
  return out;
}

template <bool lsb_first>
unsigned char* one_sample_writer::pack_plane(const std::uint8_t* index, std::size_t count,
                                             unsigned char* out) {
  std::size_t i = 0;
  while (pending != 0 && i < count) out = pack<1, lsb_first>(index + i++, 1, out);
  // Eight indexes at a time: a byte's top bit is set where its index is not
  // the plane's (paper), then the eight bits are gathered into one byte by a
  // multiply, each to its pixel's place.
  const std::uint64_t ink = (plane_codes / plane_colors + 1) * std::uint64_t{0x0101010101010101};
  constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7f, tops = 0x8080808080808080;
  constexpr std::uint64_t gather = lsb_first ? 0x0102040810204080 : 0x8040201008040201;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t v = 0;
    for (unsigned k = 0; k < 8; ++k) v |= std::uint64_t{index[i + k]} << (8 * k);
    const std::uint64_t x = v ^ ink;
    // Adding 0x7f to the low seven bits carries into the top bit when any of them is set, and
    // ORing x catches a set top bit: x 0 gives 0, x 5 gives 0x80. After the shift by 7, pixel k's
    // bit sits at bit 8k; the multiply moves it to bit 63 - k (56 + k when lsb_first), and no
    // other product reaches the top byte.
    const std::uint64_t paper = (((x & low7) + low7) | x) & tops;
    *out++ = static_cast<unsigned char>(((paper >> 7) * gather) >> 56);
  }
  // The fewer than eight indexes that remain, bit by bit.
  return pack<1, lsb_first>(index + i, count - i, out);
}

template <bool lsb_first, class Index>
unsigned char* one_sample_writer::pack_any(const Index* index, std::size_t count, unsigned char* out) {
  if constexpr (sizeof(Index) == 1) {
    // The word trick needs byte indexes; 16-bit ones reach the same plane codes through pack.
    if (plane_rows != 0) return pack_plane<lsb_first>(index, count, out);
  }
  if (bits == 1) return pack<1, lsb_first>(index, count, out);
  if (bits == 2) return pack<2, lsb_first>(index, count, out);
  // Any bits other than 1 or 2 are packed at 4 to a pixel.
  return pack<4, lsb_first>(index, count, out);
}

void one_sample_writer::end_row() {
  // A row ends on a whole byte.
  if (pending != 0) {
    // The padding bits are the zeros left in byte.
    buffer[used++] = byte;
    byte = 0;
    pending = 0;
  }
  col = 0;
  if (plane_rows != 0 && ++row == plane_rows) {
    // The next plane's codes; more rows than the planes have go on with
    // the last one.
    row = 0;
    // Moves on only while another whole plane of codes follows: with 12 codes of 4 colours,
    // plane_codes goes 0, 4, 8 and then stays at 8.
    if (plane_codes + 2 * plane_colors <= codes.size()) plane_codes += plane_colors;
  }
}

template <class Index>
void one_sample_writer::write_any(std::span<const Index> indexes,
                                  std::span<const std::uint8_t> opaque) {
  std::size_t done = 0;
  while (done < indexes.size()) {
    // At most the rest of the row, and what the buffer has room for at 4
    // bytes a pixel (two 16-bit samples), less one for a row's last byte.
    const std::size_t room = (buffer.size() - used) / 4;
    // With under 64 pixels of room the buffer is flushed first, so each pass handles a real batch
    // and room - 1 stays positive.
    if (room < 64) {
      flush();
      continue;
    }
    const std::size_t count =
        std::min({indexes.size() - done, std::size_t{cols - col}, room - 1});
    unsigned char* out = buffer.data() + used;
    const Index* index = indexes.data() + done;
    if (bits >= 8) {
      const std::uint32_t* code = codes.data();
      // With alpha, opaque must hold an entry for every index given.
      const std::uint8_t* alive = alpha ? opaque.data() + done : nullptr;
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t sample = code[index[i]];
        // 16-bit samples go high byte first.
        if (bits == 16) *out++ = static_cast<unsigned char>(sample >> 8);
        *out++ = static_cast<unsigned char>(sample);
        if (alive != nullptr) {
          // An opaque pixel's alpha is opaque_code, a transparent one's 0.
          const std::uint32_t a = alive[i] ? opaque_code : 0;
          if (bits == 16) *out++ = static_cast<unsigned char>(a >> 8);
          *out++ = static_cast<unsigned char>(a);
        }
      }
    } else {
      // Bits into the current byte, most significant first unless asked.
      out = lsb_first ? pack_any<true>(index, count, out) : pack_any<false>(index, count, out);
    }
    // used follows the packers' output pointer; a partial byte is not counted until it is written.
    used = static_cast<std::size_t>(out - buffer.data());
    done += count;
    col += static_cast<std::uint32_t>(count);
    if (col == cols) end_row();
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

// Only indexes are written here; pixels abort the process.
void one_sample_writer::write_pixels(std::span<const rgb_pixel>, std::span<const std::uint8_t>) {
  std::abort();
}

void one_sample_writer::finish() {
  flush();
  sink->commit();
}
