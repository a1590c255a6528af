// A PNG file as its list of chunks, for the PNG fuzzer's mutator and the
// seed tool: parsed from bytes, changed, and written back with every
// chunk's checksum made right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct png_chunk {
  std::string type;  // four bytes
  std::vector<std::uint8_t> data;
};

struct png_file {
  std::vector<png_chunk> chunks;
  std::vector<std::uint8_t> tail;  // bytes after the last whole chunk
};

inline constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The chunks of `bytes` after the signature, as far as their lengths fit;
// nothing when the signature is not there.
std::optional<png_file> parse_png(std::span<const std::uint8_t> bytes);

// The signature and the chunks, each with its right checksum, then the tail.
std::vector<std::uint8_t> write_png(const png_file& file);

// The header's fields, when the first chunk is an IHDR of 13 bytes.
struct png_header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t depth = 0;
  std::uint8_t color_type = 0;
  std::uint8_t interlace = 0;
};
std::optional<png_header> header_of(const png_file& file);
void set_header(png_file& file, const png_header& header);

// The bytes of a row after its filter byte, and of a pixel (at least 1),
// for a valid colour type and depth; 0 for others or a row past 2^31.
std::size_t row_bytes(const png_header& header);
std::size_t pixel_bytes(const png_header& header);

// The image data chunks' contents, joined.
std::vector<std::uint8_t> image_data(const png_file& file);

// Replaces the image data chunks by `data` cut into chunks of the given
// sizes (the last takes the rest), where the first one was (before IEND
// when there was none).
void set_image_data(png_file& file, std::span<const std::uint8_t> data, const std::vector<std::size_t>& sizes);

// zlib's inflation of `data`, at most `most` bytes of it (what came before
// a fault, for a damaged stream), and its deflation with zlib's settings
// (small windows and memory levels give other streams, and cost less).
std::vector<std::uint8_t> inflated(std::span<const std::uint8_t> data, std::size_t most);
struct deflate_settings {
  int level = 9;         // 0 (stored blocks) to 9
  int window_bits = 15;  // 9 to 15
  int memory_level = 8;  // 1 to 9
  int strategy = 0;      // Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE or Z_FIXED: 0 to 4
};
std::vector<std::uint8_t> deflated(std::span<const std::uint8_t> data, const deflate_settings& settings = {});
