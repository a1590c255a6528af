/*
 * Splits a PNG's bytes into chunks after the 8-byte signature, keeping whatever follows the last
 * whole chunk as a tail, and writes them back with each checksum recomputed by zlib's crc32. The
 * header helpers read and write the 13-byte IHDR, which must be the first chunk, and the size
 * helpers derive row and pixel bytes from its colour type and depth. image_data and set_image_data
 * take out and put back the IDAT contents, and inflated and deflated wrap zlib around them.
 */
#include "fuzz/png_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

std::uint32_t get_u32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

std::optional<png_file> parse_png(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), png_signature, 8) != 0) return std::nullopt;
  png_file file;
  std::size_t at = 8;
  // Each chunk needs 12 bytes besides its data: length, type and checksum.
  while (bytes.size() - at >= 12) {
    const std::uint32_t length = get_u32(bytes.data() + at);
    // A length that runs past the end stops the parse, and the rest becomes the tail; the stored
    // checksums are never checked, only skipped.
    if (length > bytes.size() - at - 12) break;
    png_chunk chunk;
    chunk.type.assign(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    chunk.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    file.chunks.push_back(std::move(chunk));
    at += 12 + std::size_t{length};
  }
  file.tail.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  return file;
}

std::vector<std::uint8_t> write_png(const png_file& file) {
  std::vector<std::uint8_t> out(png_signature, png_signature + 8);
  for (const png_chunk& chunk : file.chunks) {
    put_u32(out, static_cast<std::uint32_t>(chunk.data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), chunk.type.begin(), chunk.type.end());
    out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    // The checksum covers the type and data, from start, but not the length before them.
    put_u32(out, static_cast<std::uint32_t>(
                     crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
  }
  out.insert(out.end(), file.tail.begin(), file.tail.end());
  return out;
}

std::optional<png_header> header_of(const png_file& file) {
  if (file.chunks.empty() || file.chunks[0].type != "IHDR" || file.chunks[0].data.size() != 13) {
    return std::nullopt;
  }
  const std::uint8_t* d = file.chunks[0].data.data();
  // Bytes 10 and 11, compression and filter, are not read; set_header writes them as 0.
  return png_header{get_u32(d), get_u32(d + 4), d[8], d[9], d[12]};
}

void set_header(png_file& file, const png_header& header) {
  std::vector<std::uint8_t> data;
  put_u32(data, header.width);
  put_u32(data, header.height);
  data.insert(data.end(), {header.depth, header.color_type, 0, 0, header.interlace});
  // An IHDR is put first only when the first chunk is not one, so a later IHDR is left where it
  // is.
  if (file.chunks.empty() || file.chunks[0].type != "IHDR") {
    file.chunks.insert(file.chunks.begin(), png_chunk{"IHDR", {}});
  }
  file.chunks[0].data = std::move(data);
}

std::size_t pixel_bits(const png_header& header) {
  std::size_t samples = 0;
  switch (header.color_type) {
    case 0: case 3: samples = 1; break;
    case 2: samples = 3; break;
    case 4: samples = 2; break;
    case 6: samples = 4; break;
    default: return 0;
  }
  // For example, colour type 6 at depth 16 gives 4 × 16 = 64 bits.
  return samples * header.depth;
}

std::size_t row_bytes(const png_header& header) {
  const std::uint64_t bits = std::uint64_t{header.width} * pixel_bits(header);
  // Width 3 RGB at 8 bits gives 72 bits, or 9 bytes; width 5 grey at 1 bit gives 5 bits, rounded
  // up to 1 byte. More than 2^34 bits yields 0.
  return bits > (std::uint64_t{1} << 34) ? 0 : static_cast<std::size_t>((bits + 7) / 8);
}

std::size_t pixel_bytes(const png_header& header) {
  // Pixels under 8 bits count as 1 byte, so 2-bit grey gives (2 + 7) / 8 = 1.
  return std::max<std::size_t>(1, (pixel_bits(header) + 7) / 8);
}

std::vector<std::uint8_t> image_data(const png_file& file) {
  std::vector<std::uint8_t> out;
  for (const png_chunk& chunk : file.chunks) {
    if (chunk.type == "IDAT") out.insert(out.end(), chunk.data.begin(), chunk.data.end());
  }
  return out;
}

void set_image_data(png_file& file, std::span<const std::uint8_t> data, const std::vector<std::size_t>& sizes) {
  auto at = std::find_if(file.chunks.begin(), file.chunks.end(),
                         [](const png_chunk& c) { return c.type == "IDAT" || c.type == "IEND"; });
  // The index is taken before the erase, and only chunks from this one on are removed, so it still
  // marks the first IDAT, or the first IEND.
  std::size_t index = static_cast<std::size_t>(at - file.chunks.begin());
  std::erase_if(file.chunks, [](const png_chunk& c) { return c.type == "IDAT"; });
  std::vector<png_chunk> pieces;
  std::size_t from = 0;
  // There is one piece more than there are sizes, and each piece is clamped to what is left: 10
  // bytes with sizes {4, 20} give pieces of 4, 6 and 0.
  for (std::size_t i = 0; i <= sizes.size(); ++i) {
    const std::size_t size = i < sizes.size() ? std::min(sizes[i], data.size() - from) : data.size() - from;
    pieces.push_back({"IDAT", {data.begin() + static_cast<std::ptrdiff_t>(from),
                               data.begin() + static_cast<std::ptrdiff_t>(from + size)}});
    from += size;
  }
  // With neither IDAT nor IEND, the index is the old count, clamped here to the end.
  index = std::min(index, file.chunks.size());
  file.chunks.insert(file.chunks.begin() + static_cast<std::ptrdiff_t>(index), pieces.begin(), pieces.end());
}

std::vector<std::uint8_t> inflated(std::span<const std::uint8_t> data, std::size_t most) {
  std::vector<std::uint8_t> out;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  while (status == Z_OK && out.size() < most) {
    const std::size_t had = out.size();
    // The buffer starts at 4096 bytes and doubles, but never beyond most.
    out.resize(std::min(most, std::max<std::size_t>(4096, 2 * had)));
    z.next_out = out.data() + had;
    z.avail_out = static_cast<uInt>(out.size() - had);
    status = inflate(&z, Z_NO_FLUSH);
    out.resize(out.size() - z.avail_out);
    // A buffer error with no room left only asks for more output. Any other status ends the loop,
    // keeping the bytes inflated so far.
    if (status == Z_BUF_ERROR && z.avail_out == 0) status = Z_OK;
  }
  inflateEnd(&z);
  return out;
}

std::vector<std::uint8_t> deflated(std::span<const std::uint8_t> data, const deflate_settings& settings) {
  z_stream z{};
  if (deflateInit2(&z, settings.level, Z_DEFLATED, settings.window_bits, settings.memory_level,
                   settings.strategy) != Z_OK) {
    return {};
  }
  // deflateBound sizes the buffer so that a single Z_FINISH call can finish. Any other status than
  // stream end gives an empty result.
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  if (status != Z_STREAM_END) return {};
  return out;
}
