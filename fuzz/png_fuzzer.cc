// The PNG reader on PNG files whose chunks' checksums are right (see
// png_mutator.cc), against what it must make of them (tests/support/
// png_oracle.h: libspng's own decoding of the same bytes, row by row, but
// zlib's fault where zlib refuses the whole stream that libspng takes), for
// the layouts whose rows the reader inflates and unfilters itself
// (non-interlaced grey, grey and alpha, RGB and RGBA of 8 and 16 bits,
// without tRNS): the same pixels and alphas, or the same report. Rows are
// read in pieces of 1 to 7 pixels or whole, from memory or from a file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/png_chunks.h"
#include "fuzz/png_claims.h"
#include "imagelib/read/image_reader.h"
#include "imagelib/vorlix.h"
#include "tests/support/byte_streams.h"
#include "tests/support/png_oracle.h"

namespace {

// Images of at most this many pixels are compared sample by sample.
constexpr std::uint64_t compared_pixels = std::uint64_t{1} << 18;

png_outcome through_reader(const std::uint8_t* data, std::size_t size, bool keep) {
  memory_stream in(std::string(reinterpret_cast<const char*>(data), size), (size & 1) != 0);
  if (in.stream == nullptr) std::abort();
  png_outcome result;
  try {
    image_reader reader(in.stream);
    const std::size_t piece = size % 3 == 0 ? reader.segment_size() : 1 + size % 7;
    std::vector<rgb_pixel> pixels(piece);
    std::vector<std::uint32_t> alpha(piece);
    const std::uint32_t maxval = reader.maxval();
    while (!reader.done()) {
      const std::size_t count = reader.next_piece(piece);
      reader.read({pixels.data(), count}, {alpha.data(), count});
      for (std::size_t i = 0; i < count; ++i) {
        const rgb_pixel& p = pixels[i];
        if (p.red > maxval || p.green > maxval || p.blue > maxval || alpha[i] > maxval) std::abort();
        if (keep) {
          result.samples.insert(result.samples.end(),
                                {static_cast<std::uint16_t>(p.red), static_cast<std::uint16_t>(p.green),
                                 static_cast<std::uint16_t>(p.blue), static_cast<std::uint16_t>(alpha[i])});
        }
      }
    }
  } catch (const pm_failure& failure) {
    // Without the program's name before it.
    const std::string line = failure.what();
    const std::size_t at = line.find(": ");
    result.report = at == std::string::npos ? line : line.substr(at + 2);
    result.samples.clear();
  }
  return result;
}

// Whether the reader unfilters this file's rows itself: a direct-colour,
// non-interlaced image of 8 or 16 bits without tRNS before its image data.
bool own_rows(const png_file& file, const png_header& header) {
  const bool direct = header.color_type == 0 || header.color_type == 2 || header.color_type == 4 ||
                      header.color_type == 6;
  if (!direct || (header.depth != 8 && header.depth != 16) || header.interlace != 0) return false;
  for (const png_chunk& chunk : file.chunks) {
    if (chunk.type == "IDAT") break;
    if (chunk.type == "tRNS") return false;
  }
  return true;
}

void report_mismatch(const png_outcome& reader, const png_outcome& expected) {
  std::size_t first = 0;
  while (first < std::min(reader.samples.size(), expected.samples.size()) &&
         reader.samples[first] == expected.samples[first]) {
    ++first;
  }
  std::fprintf(stderr, "reader:   %s (%zu samples)\nexpected: %s (%zu samples)\nfirst difference at sample %zu\n",
               reader.report.empty() ? "image" : reader.report.c_str(), reader.samples.size(),
               expected.report.empty() ? "image" : expected.report.c_str(), expected.samples.size(), first);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (claims_large_interlaced_png({data, size})) return 0;
  const std::optional<png_file> file = parse_png({data, size});
  const png_header header = file ? header_of(*file).value_or(png_header{}) : png_header{};
  const bool compared = file && own_rows(*file, header) && header.width > 0 && header.height > 0 &&
                        std::uint64_t{header.width} * header.height <= compared_pixels;
  const png_outcome reader = through_reader(data, size, compared);
  if (!compared) return 0;
  const std::optional<png_outcome> expected = expected_png_outcome({data, size}, header.depth == 16);
  if (expected && reader != *expected) report_mismatch(reader, *expected);
  return 0;
}
