/*
 * Walks a raw deflate stream block by block without inflating it. A bit reader yields bits least
 * significant first, and canonical Huffman codes are rebuilt from each block's header, fixed or
 * dynamic. walk_codes then steps over literals, lengths and distances and their extra bits until
 * the end-of-block code. find_final_block records the bit of each block's final flag, and it stops
 * after the final block. make_stream_continue uses the two bit positions it returns to clear that
 * flag and append an empty stored block, so the stream ends on a byte and another may follow.
 */
#include "imagelib/write/deflate_final_block.h"

#include <array>
#include <cstdint>

namespace {

// Bits are taken least significant first, through a 64-bit window; past
// the end they read as 0, and past_end() says when any such was taken.
struct bit_reader {
  std::span<const unsigned char> bytes;
  std::size_t next = 0;       // the next byte for the window
  std::uint64_t window = 0;
  unsigned held = 0;          // bits in the window

  // Bits consumed so far: bytes loaded into the window, less those still held; next 7 and held 40
  // give bit 16.
  std::size_t position() const { return next * 8 - held; }
  // Reads past the end load zero bytes and still advance next, so running off the stream shows up
  // here; callers check it after each step that may have done so.
  bool past_end() const { return position() > bytes.size() * 8; }
  void fill() {
    // With eight bytes left, they are loaded as one little-endian word, and only the whole bytes
    // that fit below bit 63 are counted: held 10 gives taken (63 - 10) / 8 = 6, so held becomes
    // 58. The word's bits above that are the following bytes, already in their places, so the next
    // fill ORs the same values over them.
    if (next + 8 <= bytes.size()) {
      std::uint64_t word = 0;
      for (unsigned i = 0; i < 8; ++i) word |= std::uint64_t{bytes[next + i]} << (8 * i);
      window |= word << held;
      const unsigned taken = (63 - held) / 8;
      next += taken;
      held += 8 * taken;
      return;
    }
    // Near the end, a byte at a time until more than 56 bits are held, with zeros past the end.
    while (held <= 56) {
      const std::uint64_t byte = next < bytes.size() ? bytes[next] : 0;
      window |= byte << held;
      ++next;
      held += 8;
    }
  }
  // One fill leaves at least 56 bits held, more than the 16 at most asked for here.
  std::uint32_t peek(unsigned count) {
    if (held < count) fill();
    return static_cast<std::uint32_t>(window & ((std::uint64_t{1} << count) - 1));
  }
  void skip(std::size_t count) {
    if (count <= held) {
      window >>= count;
      held -= static_cast<unsigned>(count);
    } else {
      // A stored block's bytes: past the window.
      const std::size_t to = position() + count;
      // Restarts the window at the byte that holds the target bit, then drops that byte's bits
      // before it.
      next = to / 8;
      held = 0;
      window = 0;
      fill();
      window >>= to % 8;
      held -= static_cast<unsigned>(to % 8);
    }
  }
  std::uint32_t take(unsigned count) {
    const std::uint32_t value = peek(count);
    skip(count);
    return value;
  }
};

// table_bits is the width of the fast lookup; codes longer than that fall back to a bit-by-bit
// walk up to deflate's 15.
constexpr unsigned longest_code = 15;
constexpr unsigned table_bits = 10;

// A canonical Huffman code: counts of each length and symbols in code
// order, with a table for codes of up to table_bits bits.
struct huffman {
  std::array<std::uint16_t, longest_code + 1> count{};
  // Room for at least the 288 symbols of the fixed literal/length code, the largest alphabet built
  // here.
  std::array<std::uint16_t, 320> symbol{};
  // (symbol << 4) | length, or 0 for a longer code.
  std::array<std::uint16_t, 1u << table_bits> fast{};
};

// False for a code with too many codes of a length (an incomplete code is
// allowed, as a single distance code is).
bool build(huffman& h, const std::uint8_t* lengths, unsigned symbols) {
  h.count.fill(0);
  for (unsigned s = 0; s < symbols; ++s) ++h.count[lengths[s]];
  // Length 0 marks an unused symbol, not a code.
  h.count[0] = 0;
  // left counts the codes still free at each length: it doubles at each length and drops by the
  // codes used. Below zero, the lengths ask for more codes than exist; three codes of length 1
  // give 2 - 3 = -1.
  int left = 1;
  for (unsigned len = 1; len <= longest_code; ++len) {
    left = 2 * left - h.count[len];
    if (left < 0) return false;
  }
  // offset[len] is where the codes of that length start in symbol, so symbols are sorted by length
  // and then by value, the canonical order.
  std::array<std::uint16_t, longest_code + 2> offset{};
  for (unsigned len = 1; len <= longest_code; ++len) offset[len + 1] = offset[len] + h.count[len];
  std::array<std::uint16_t, longest_code + 2> next = offset;
  for (unsigned s = 0; s < symbols; ++s) {
    if (lengths[s] != 0) h.symbol[next[lengths[s]]++] = static_cast<std::uint16_t>(s);
  }
  h.fast.fill(0);
  // Codes are numbered in canonical order, and code is shifted left at each new length. A code's
  // bits go most significant first into a stream that is read least significant first, so the
  // table is indexed by the reversed bits. Every slot whose low len bits match gets the entry, so
  // a 3-bit code fills 1024 / 8 = 128 slots.
  unsigned code = 0;
  unsigned index = 0;
  for (unsigned len = 1; len <= table_bits; ++len) {
    for (unsigned i = 0; i < h.count[len]; ++i, ++code, ++index) {
      unsigned reversed = 0;
      for (unsigned b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
      // symbol is at most 287, so symbol << 4 fits 16 bits, and len is at least 1, so a real entry
      // is never 0.
      const auto entry = static_cast<std::uint16_t>((h.symbol[index] << 4) | len);
      for (unsigned fill = reversed; fill < (1u << table_bits); fill += 1u << len) h.fast[fill] = entry;
    }
    code <<= 1;
  }
  return true;
}

// The next symbol, or -1 for bits that are no code.
int decode(bit_reader& in, const huffman& h) {
  const std::uint16_t entry = h.fast[in.peek(table_bits)];
  if (entry != 0) {
    in.skip(entry & 15u);
    return entry >> 4;
  }
  // Slow path, one bit at a time: first is the first code of the current length and index is where
  // its symbols begin, so a code below first + count has this length. Bits that match no code,
  // possible in an incomplete code, run out at length 15.
  int code = 0, first = 0, index = 0;
  for (unsigned len = 1; len <= longest_code; ++len) {
    code |= static_cast<int>(in.take(1));
    const int count = h.count[len];
    if (code - count < first) return h.symbol[static_cast<std::size_t>(index + (code - first))];
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return -1;
}

constexpr std::array<std::uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> distance_extra = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Walks a block's codes to its end-of-block code.
bool walk_codes(bit_reader& in, const huffman& literals, const huffman& distances) {
  for (;;) {
    const int symbol = decode(in, literals);
    // past_end catches a symbol decoded from the zero bits beyond the stream.
    if (symbol < 0 || in.past_end()) return false;
    if (symbol == 256) return true;
    if (symbol < 256) continue;
    // 286 and 287 fit only the fixed code's space and are no lengths; 285, length 258, has no
    // extra bits.
    if (symbol > 285) return false;
    in.skip(length_extra[static_cast<std::size_t>(symbol - 257)]);
    const int distance = decode(in, distances);
    // Fixed distance codes 30 and 31 fill the 5-bit space but are invalid.
    if (distance < 0 || distance > 29) return false;
    in.skip(distance_extra[static_cast<std::size_t>(distance)]);
  }
}

bool fixed_codes(huffman& literals, huffman& distances) {
  std::array<std::uint8_t, 288> lengths{};
  for (unsigned s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  std::array<std::uint8_t, 30> distance_lengths{};
  distance_lengths.fill(5);
  return build(literals, lengths.data(), 288) && build(distances, distance_lengths.data(), 30);
}

bool dynamic_codes(bit_reader& in, huffman& literals, huffman& distances) {
  static constexpr std::array<std::uint8_t, 19> order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                         11, 4,  12, 3, 13, 2, 14, 1, 15};
  const unsigned literal_count = in.take(5) + 257;
  const unsigned distance_count = in.take(5) + 1;
  const unsigned length_count = in.take(4) + 4;
  // A 5-bit field could give 288 literal codes or 32 distance codes.
  if (literal_count > 286 || distance_count > 30) return false;
  std::array<std::uint8_t, 19> code_lengths{};
  // Code-length lengths come 3 bits each in the order above; those not sent stay 0.
  for (unsigned i = 0; i < length_count; ++i) code_lengths[order[i]] = static_cast<std::uint8_t>(in.take(3));
  huffman lengths_code;
  if (!build(lengths_code, code_lengths.data(), 19)) return false;
  // Literal and distance lengths form one run of up to 286 + 30, so a repeat may cross from the
  // one into the other.
  std::array<std::uint8_t, 316> lengths{};
  const unsigned total = literal_count + distance_count;
  unsigned at = 0;
  while (at < total) {
    const int symbol = decode(in, lengths_code);
    if (symbol < 0 || in.past_end()) return false;
    if (symbol < 16) {
      lengths[at++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t value = 0;
    unsigned repeat = 0;
    // 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes 11 to
    // 138; 18 followed by 20 in its 7 bits gives 31 zeros.
    if (symbol == 16) {
      if (at == 0) return false;
      value = lengths[at - 1];
      repeat = 3 + in.take(2);
    } else if (symbol == 17) {
      repeat = 3 + in.take(3);
    } else {
      repeat = 11 + in.take(7);
    }
    if (at + repeat > total) return false;
    while (repeat-- > 0) lengths[at++] = value;
  }
  // Without a code for 256 the block could never end.
  if (lengths[256] == 0) return false;
  return build(literals, lengths.data(), literal_count) &&
         build(distances, lengths.data() + literal_count, distance_count);
}

}  // namespace

std::optional<deflate_stream_bits> find_final_block(std::span<const unsigned char> stream) {
  bit_reader in{stream};
  huffman literals;
  huffman distances;
  for (;;) {
    // The bit of this block's final flag, returned if this block is the last.
    const std::size_t header = in.position();
    const bool final = in.take(1) != 0;
    const unsigned type = in.take(2);
    if (type == 0) {
      // Stored block: on to the next byte, then LEN and its one's complement NLEN; at bit 19 it
      // skips 5 bits to reach 24.
      in.skip((8 - (in.position() & 7)) & 7);
      const std::uint32_t length = in.take(16);
      const std::uint32_t complement = in.take(16);
      if (in.past_end() || (length ^ 0xFFFFu) != complement) return std::nullopt;
      in.skip(std::size_t{8} * length);
    } else if (type == 1) {
      // The codes are rebuilt for each block, and the huffman objects only serve as storage.
      if (!fixed_codes(literals, distances) || !walk_codes(in, literals, distances)) return std::nullopt;
    } else if (type == 2) {
      if (!dynamic_codes(in, literals, distances) || !walk_codes(in, literals, distances)) {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
    if (in.past_end()) return std::nullopt;
    if (final) {
      // Nothing may follow but the last byte's padding.
      if ((in.position() + 7) / 8 != stream.size()) return std::nullopt;
      // end is the bit just after the end-of-block code.
      return deflate_stream_bits{header, in.position()};
    }
  }
}

bool make_stream_continue(std::vector<unsigned char>& stream) {
  const std::optional<deflate_stream_bits> bits = find_final_block(stream);
  if (!bits) return false;
  // Clears the final flag, bit final_header & 7 of byte final_header >> 3.
  stream[bits->final_header >> 3] &= static_cast<unsigned char>(~(1u << (bits->final_header & 7)));
  // An empty stored block: three 0 bits, to the byte, then lengths 0 and
  // its complement.
  const std::size_t end = bits->end;
  // find_final_block left the stream (end + 7) / 8 bytes long, so this only grows it. end 22 gives
  // (22 + 10) / 8 = 4 bytes, with bits 22 to 24 as the zero header and 25 to 31 as padding. end 19
  // stays at 3 bytes.
  stream.resize((end + 3 + 7) / 8);
  // Zeroes the padding left above end in the last byte, keeping its low end & 7 bits.
  if ((end & 7) != 0) stream[end >> 3] &= static_cast<unsigned char>((1u << (end & 7)) - 1);
  for (std::size_t i = (end >> 3) + ((end & 7) != 0 ? 1 : 0); i < stream.size(); ++i) stream[i] = 0;
  const unsigned char lengths[4] = {0x00, 0x00, 0xFF, 0xFF};
  // LEN 0, then NLEN 0xFFFF, each little-endian.
  stream.insert(stream.end(), lengths, lengths + 4);
  return true;
}
