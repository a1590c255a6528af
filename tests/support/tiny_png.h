// PNG files built bit by bit, without zlib: chunks with their checksums,
// and zlib streams of stored and fixed-code blocks, or of a dynamic block
// whose code lengths are given, so that each fault of a damaged stream can
// be spelled out where it is wanted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::uint32_t tiny_crc32(const std::string& bytes);
std::uint32_t tiny_adler32(const std::string& bytes);

// The four bytes of `v`, most significant first.
std::string big_endian(std::uint32_t v);

// A chunk: its length, type, data and checksum (flipped when `bad_crc`).
std::string png_chunk(const std::string& type, const std::string& data, bool bad_crc = false);

// The signature and header of a non-interlaced image.
std::string png_head(std::uint32_t width, std::uint32_t height, int depth = 8, int color_type = 2);

// A whole file: `head`, one IDAT chunk for each of `idat`, then IEND.
std::string png_file(const std::string& head, const std::vector<std::string>& idat);

// The rows of an image of `rows` rows of `row_bytes` bytes, each after
// its filter byte (`filters`, cycled), their bytes a fixed pattern.
std::string png_raw_rows(std::uint32_t rows, std::size_t row_bytes, const std::vector<unsigned> filters = {0});

// Deflate's bits, least significant first; Huffman codes most significant
// bit first.
class deflate_bits {
 public:
  void put(std::uint32_t value, int count);
  void code(std::uint32_t code, int length);
  void align();
  std::string bytes() const;

  // A stored block of `data`; `nlen` replaces the length's complement.
  void stored(bool final, const std::string& data, int nlen = -1);
  // A block of fixed codes: `data` as literals, then the end of the block.
  void fixed_literals(bool final, const std::string& data, bool end = true);
  // The parts of a block of fixed codes: its header, literals, a match of
  // `length` (3 to 258) bytes `distance` back, its end.
  void fixed_header(bool final);
  void fixed_codes(const std::string& data);
  void fixed_match(unsigned length, unsigned distance);
  void fixed_end();
  // A dynamic block header for these literal/length and distance code
  // lengths (sent one by one, with a complete code-length code of the
  // lengths used unless `code_lengths` gives its 19 lengths), then `data`
  // as literals and the end of the block.
  void dynamic_literals(bool final, const std::vector<int>& literal_lengths, const std::vector<int>& distance_lengths,
                        const std::string& data, const std::vector<int>& code_lengths = {});

 private:
  std::string out;
  std::uint64_t bits = 0;
  int count = 0;
};

// A zlib header of window `cinfo` (7: 32 KiB), with a preset dictionary's
// identifier when `dictionary`.
std::string zlib_head(int cinfo = 7, bool dictionary = false);
