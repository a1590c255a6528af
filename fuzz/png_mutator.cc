// The PNG fuzzer's mutations: on the file's chunks rather than its bytes,
// with every checksum mended afterwards, so that mutated files get past
// the checksums into the inflater and the unfiltering. Some mutations
// inflate the image data, change the rows (their filter bytes, their
// samples, their number and length) and deflate them again, cut into
// chunks at random; some give the header another layout; some cut the
// file short. One in sixteen is a plain mutation of the bytes, checksums
// and all. Other bytes than a
// PNG's get a plain mutation, or half the time (not in the read fuzzer,
// whose seeds are of every format) become a small PNG.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

#include "fuzz/png_chunks.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

using random_bits = std::minstd_rand;

std::size_t below(random_bits& random, std::size_t n) { return n == 0 ? 0 : random() % n; }

// Mutates `bytes` in place, to at most `most` bytes.
void mutate_bytes(std::vector<std::uint8_t>& bytes, std::size_t most) {
  const std::size_t size = bytes.size();
  bytes.resize(std::max(most, size));
  if (bytes.empty()) bytes.resize(1);
  bytes.resize(LLVMFuzzerMutate(bytes.data(), size, bytes.size()));
}

// Image data cut into 1 to 4 chunks at random places, now and then with
// an empty one.
std::vector<std::size_t> cuts(random_bits& random, std::size_t size) {
  std::vector<std::size_t> sizes;
  const std::size_t count = below(random, 4);
  for (std::size_t i = 0; i < count; ++i) sizes.push_back(below(random, 8) == 0 ? 0 : below(random, size + 1));
  return sizes;
}

// The layouts the reader unfilters itself, and now and then another.
png_header new_layout(random_bits& random, png_header header) {
  static const std::uint8_t direct[] = {0, 2, 4, 6};
  header.color_type = direct[below(random, 4)];
  header.depth = below(random, 2) == 0 ? 8 : 16;
  header.interlace = below(random, 8) == 0 ? 1 : 0;
  if (below(random, 8) == 0) {
    static const std::uint8_t depths[] = {1, 2, 4, 8};
    header.color_type = below(random, 2) == 0 ? 0 : 3;
    header.depth = depths[below(random, 4)];
  }
  if (below(random, 2) == 0) header.width = 1 + static_cast<std::uint32_t>(below(random, 24));
  if (below(random, 2) == 0) header.height = 1 + static_cast<std::uint32_t>(below(random, 12));
  return header;
}

// The rows as inflated: mutated as bytes, or given a filter byte each
// (now and then one past 4), or brought to the size the header asks.
void mutate_rows(random_bits& random, std::vector<std::uint8_t>& raw, const std::optional<png_header>& header,
                 std::size_t most) {
  const std::size_t line = header ? row_bytes(*header) + 1 : 0;
  const bool sized = header && header->interlace == 0 && line > 1 && header->height > 0 &&
                     header->height <= (1u << 16) && line * header->height <= most;
  switch (below(random, 4)) {
    case 0:
      if (sized) {
        const std::size_t size = line * header->height;
        const std::size_t had = raw.size();
        raw.resize(size);
        for (std::size_t i = had; i < size; ++i) raw[i] = static_cast<std::uint8_t>(random());
        if (below(random, 4) == 0) raw.resize(size - 1 - below(random, std::min<std::size_t>(size, 16)));
        if (below(random, 4) == 0) raw.resize(raw.size() + 1 + below(random, 16));
        break;
      }
      [[fallthrough]];
    case 1:
      if (sized) {
        const bool one = below(random, 2) == 0;
        const auto filter = static_cast<std::uint8_t>(below(random, 5));
        for (std::size_t at = 0; at < raw.size(); at += line) {
          raw[at] = one ? filter : static_cast<std::uint8_t>(below(random, 5));
        }
        if (below(random, 16) == 0 && !raw.empty()) raw[below(random, raw.size() / line) * line] = 5;
        break;
      }
      [[fallthrough]];
    default:
      mutate_bytes(raw, std::min(most, raw.size() + raw.size() / 2 + 64));
  }
}

void mutate_image_data(random_bits& random, png_file& file, bool relayout) {
  std::optional<png_header> header = header_of(file);
  if (relayout) {
    header = new_layout(random, header.value_or(png_header{8, 8, 8, 2, 0}));
    set_header(file, *header);
  }
  std::vector<std::uint8_t> raw = inflated(image_data(file), std::size_t{1} << 20);
  mutate_rows(random, raw, header, std::size_t{1} << 20);
  const deflate_settings settings{static_cast<int>(below(random, 10)), 9 + static_cast<int>(below(random, 7)),
                                  1 + static_cast<int>(below(random, 9)), static_cast<int>(below(random, 5))};
  std::vector<std::uint8_t> data = deflated(raw, settings);
  if (below(random, 16) == 0 && !data.empty()) {
    data.resize(data.size() - 1 - below(random, std::min<std::size_t>(data.size(), 8)));  // cut short
  } else if (below(random, 16) == 0) {
    data.push_back(static_cast<std::uint8_t>(random()));  // past the stream's end
  }
  set_image_data(file, data, cuts(random, data.size()));
}

const char* const chunk_types[] = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA", "sRGB", "sBIT",
                                   "tEXt", "bKGD", "pHYs", "acTL", "prVt", "ABCD", "iCCP", "eXIf"};

void mutate_structure(random_bits& random, png_file& file) {
  auto& chunks = file.chunks;
  const std::size_t n = chunks.size();
  switch (below(random, 6)) {
    case 0:
      if (n > 0) chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(below(random, n)));
      break;
    case 1:
      if (n > 0) {
        const png_chunk copy = chunks[below(random, n)];
        chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(below(random, n + 1)), copy);
      }
      break;
    case 2:
      if (n > 1) std::swap(chunks[below(random, n)], chunks[below(random, n)]);
      break;
    case 3: {
      png_chunk chunk{chunk_types[below(random, std::size(chunk_types))], {}};
      chunk.data.resize(below(random, 16));
      for (std::uint8_t& b : chunk.data) b = static_cast<std::uint8_t>(random());
      chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(below(random, n + 1)), chunk);
      break;
    }
    case 4:  // a chunk's type changed
      if (n > 0) chunks[below(random, n)].type = chunk_types[below(random, std::size(chunk_types))];
      break;
    default:  // bytes after the end chunk
      file.tail.resize(below(random, 12));
      for (std::uint8_t& b : file.tail) b = static_cast<std::uint8_t>(random());
  }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
  random_bits random(seed);
  std::optional<png_file> file = parse_png({data, size});
#ifdef PNG_MUTATOR_KEEPS_FORMATS
  constexpr bool make_png = false;
#else
  constexpr bool make_png = true;
#endif
  if (below(random, 16) == 0 || (!file && (!make_png || below(random, 2) == 0))) {
    return LLVMFuzzerMutate(data, size, max_size);
  }
  if (!file) file = png_file{{{"IHDR", {}}, {"IDAT", {}}, {"IEND", {}}}, {}};
  const bool chunks_only = file->chunks.empty();
  switch (chunks_only ? 0 : below(random, 8)) {
    case 0: case 1: case 2:
      mutate_image_data(random, *file, false);
      break;
    case 3: case 4:
      mutate_image_data(random, *file, true);
      break;
    case 5:
      mutate_structure(random, *file);
      break;
    default: {  // one chunk's content
      png_chunk& chunk = file->chunks[below(random, file->chunks.size())];
      mutate_bytes(chunk.data, std::min<std::size_t>(max_size, chunk.data.size() + 64));
    }
  }
  std::vector<std::uint8_t> out = write_png(*file);
  // Now and then the file cut short anywhere, a checksum's bytes included.
  if (below(random, 16) == 0) out.resize(8 + below(random, out.size() - 8));
  if (out.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}
