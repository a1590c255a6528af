/*
 * Helpers that hand-build PNG files and zlib streams for the reader's tests. They provide CRC-32,
 * Adler-32, chunks, an IHDR head, a file of IDAT chunks plus IEND, and raw rows tagged with filter
 * types. deflate_bits packs deflate bits least significant first, accumulating bytes in out. Its
 * stored, fixed and dynamic blocks can be mixed in one stream, and bytes() returns everything
 * written so far.
 */
#include "tests/support/tiny_png.h"

#include <algorithm>

namespace {

// Canonical Huffman codes of `lengths`.
std::vector<std::uint32_t> canonical_codes(const std::vector<int>& lengths) {
  int longest = 0;
  for (int l : lengths) longest = std::max(longest, l);
  std::vector<std::uint32_t> count(static_cast<std::size_t>(longest) + 1, 0), next(count.size(), 0);
  for (int l : lengths) {
    if (l > 0) ++count[static_cast<std::size_t>(l)];
  }
  std::uint32_t code = 0;
  for (std::size_t bits = 1; bits < count.size(); ++bits) {
    // Lengths {2,1,3,3} give next[1] = 0, next[2] = 2 and next[3] = 6, so the symbols get codes
    // 10, 0, 110 and 111 in symbol order.
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] > 0) codes[s] = next[static_cast<std::size_t>(lengths[s])]++;
  }
  return codes;
}

// Deflate's fixed literal/length code: 0–143 use 8 bits, 144–255 use 9, 256–279 use 7 and 280–287
// use 8.
int fixed_length(unsigned symbol) {
  if (symbol < 144) return 8;
  if (symbol < 256) return 9;
  if (symbol < 280) return 7;
  return 8;
}

std::uint32_t fixed_code(unsigned symbol) {
  if (symbol < 144) return 0x30 + symbol;
  if (symbol < 256) return 0x190 + symbol - 144;
  if (symbol < 280) return symbol - 256;
  return 0xc0 + symbol - 280;
}

}  // namespace

std::uint32_t tiny_crc32(const std::string& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char c : bytes) {
    crc ^= c;
    // Bitwise reflected CRC-32: (0u - (crc & 1)) is an all-ones mask exactly when the low bit is
    // set.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::uint32_t tiny_adler32(const std::string& bytes) {
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : bytes) {
    // Both sums are reduced every byte; empty input gives 1.
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

std::string big_endian(std::uint32_t v) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift & 0xff);
  return out;
}

std::string png_chunk(const std::string& type, const std::string& data, bool bad_crc) {
  const std::uint32_t crc = tiny_crc32(type + data);
  // The length counts only the data, and the CRC covers type and data; bad_crc flips the CRC's
  // lowest bit.
  return big_endian(static_cast<std::uint32_t>(data.size())) + type + data + big_endian(bad_crc ? crc ^ 1 : crc);
}

std::string png_head(std::uint32_t width, std::uint32_t height, int depth, int color_type) {
  std::string ihdr = big_endian(width) + big_endian(height);
  ihdr += static_cast<char>(depth);
  ihdr += static_cast<char>(color_type);
  // Compression, filter method and interlace are all 0.
  ihdr += std::string(3, '\0');
  return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", ihdr);
}

std::string png_file(const std::string& head, const std::vector<std::string>& idat) {
  std::string out = head;
  for (const std::string& data : idat) out += png_chunk("IDAT", data);
  return out + png_chunk("IEND", "");
}

std::string png_raw_rows(std::uint32_t rows, std::size_t row_bytes, const std::vector<unsigned> filters) {
  std::string raw;
  for (std::uint32_t r = 0; r < rows; ++r) {
    // Each row starts with a filter type taken cyclically from filters; the row's bytes follow as
    // if already filtered.
    raw += static_cast<char>(filters[r % filters.size()]);
    for (std::size_t i = 0; i < row_bytes; ++i) raw += static_cast<char>((r * 40 + i * 7) & 0xff);
  }
  return raw;
}

void deflate_bits::put(std::uint32_t value, int n) {
  // New bits go above the pending ones, and each whole byte is flushed to out.
  bits |= std::uint64_t{value} << count;
  count += n;
  while (count >= 8) {
    out += static_cast<char>(bits & 0xff);
    bits >>= 8;
    count -= 8;
  }
}

void deflate_bits::code(std::uint32_t code, int length) {
  std::uint32_t reversed = 0;
  // Huffman codes are sent most significant bit first, so they are reversed: 110 over 3 bits
  // becomes 011.
  for (int i = 0; i < length; ++i) reversed |= (code >> (length - 1 - i) & 1u) << i;
  put(reversed, length);
}

void deflate_bits::align() {
  if (count > 0) put(0, 8 - count);
}

std::string deflate_bits::bytes() const {
  // The pending partial byte is included without being consumed.
  return count > 0 ? out + static_cast<char>(bits & 0xff) : out;
}

void deflate_bits::stored(bool final, const std::string& data, int nlen) {
  put(final, 1);
  put(0, 2);
  align();
  const auto size = static_cast<std::uint32_t>(data.size());
  put(size, 16);
  // NLEN is LEN's ones' complement unless nlen gives another value.
  put(nlen >= 0 ? static_cast<std::uint32_t>(nlen) : (~size & 0xffff), 16);
  for (unsigned char c : data) put(c, 8);
}

void deflate_bits::fixed_literals(bool final, const std::string& data, bool end) {
  fixed_header(final);
  fixed_codes(data);
  if (end) fixed_end();
}

void deflate_bits::fixed_header(bool final) {
  put(final, 1);
  // Within the bit order, put(1, 2) gives BTYPE 01 (fixed codes).
  put(1, 2);
}

void deflate_bits::fixed_codes(const std::string& data) {
  for (unsigned char c : data) code(fixed_code(c), fixed_length(c));
}

void deflate_bits::fixed_end() { code(fixed_code(256), fixed_length(256)); }

void deflate_bits::fixed_match(unsigned length, unsigned distance) {
  static const unsigned length_base[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const int length_extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const unsigned distance_base[] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                           193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  // Picks the largest base not above length: 12 gives index 8 (base 11, 1 extra bit holding 1) and
  // symbol 265.
  unsigned l = 28;
  while (length_base[l] > length) --l;
  code(fixed_code(257 + l), fixed_length(257 + l));
  put(length - length_base[l], length_extra[l]);
  // Distance 5 gives code 4 with d/2 − 1 = 1 extra bit holding 0; codes 0–3 have no extra bits.
  unsigned d = 29;
  while (distance_base[d] > distance) --d;
  code(d, 5);
  put(distance - distance_base[d], d < 4 ? 0 : static_cast<int>(d / 2 - 1));
}

void deflate_bits::dynamic_literals(bool final, const std::vector<int>& literal_lengths,
                                    const std::vector<int>& distance_lengths, const std::string& data,
                                    const std::vector<int>& code_lengths) {
  static const int order[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::vector<int> sequence = literal_lengths;
  sequence.insert(sequence.end(), distance_lengths.begin(), distance_lengths.end());
  std::vector<int> lengths = code_lengths;
  if (lengths.empty()) {
    // Four bits for each length used: complete for 16 lengths.
    lengths.assign(19, 0);
    for (int l = 0; l < 16; ++l) lengths[static_cast<std::size_t>(l)] = 4;
  }
  put(final, 1);
  put(2, 2);
  put(static_cast<std::uint32_t>(literal_lengths.size() - 257), 5);
  put(static_cast<std::uint32_t>(distance_lengths.size() - 1), 5);
  // Code-length lengths that are zero at the end of the permutation order are left out, keeping at
  // least 4.
  int sent = 19;
  while (sent > 4 && lengths[static_cast<std::size_t>(order[sent - 1])] == 0) --sent;
  put(static_cast<std::uint32_t>(sent - 4), 4);
  for (int i = 0; i < sent; ++i) put(static_cast<std::uint32_t>(lengths[static_cast<std::size_t>(order[i])]), 3);
  const std::vector<std::uint32_t> length_codes = canonical_codes(lengths);
  // Each literal and distance length is sent as its own code, with no repeat codes.
  for (int l : sequence) code(length_codes[static_cast<std::size_t>(l)], lengths[static_cast<std::size_t>(l)]);
  const std::vector<std::uint32_t> literal_codes = canonical_codes(literal_lengths);
  for (unsigned char c : data) code(literal_codes[c], literal_lengths[c]);
  // Symbol 256 ends the block; no distance codes are used.
  code(literal_codes[256], literal_lengths[256]);
}

std::string zlib_head(int cinfo, bool dictionary) {
  const unsigned cmf = static_cast<unsigned>(cinfo) << 4 | 8;
  unsigned flg = 2u << 6 | (dictionary ? 0x20u : 0u);
  // FCHECK makes CMF·256 + FLG a multiple of 31. For cinfo 7, 0x78·256 + 0x80 leaves 3, so 28 is
  // added, giving FLG 0x9c.
  flg += (31 - (cmf * 256 + flg) % 31) % 31;
  std::string head{static_cast<char>(cmf), static_cast<char>(flg)};
  // With a dictionary, a 4-byte dictionary id of 1 follows.
  return dictionary ? head + big_endian(1) : head;
}
