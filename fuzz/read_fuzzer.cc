// The reader on arbitrary bytes: it reports or gives a valid image, and
// gives the same outcome from memory and from a file, whole or row piece
// by row piece.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/bmp_claims.h"
#include "fuzz/png_claims.h"
#include "fuzz/webp_claims.h"
#include "imagelib/read/image_reader.h"
#include "imagelib/vorlix.h"
#include "tests/support/byte_streams.h"

namespace {

// A running hash over every sample in read order: two reads match only when they give the same
// samples in the same order. add aborts on any sample above maxval, which turns an out-of-range
// pixel into a fuzz failure.
struct image_hash {
  std::uint64_t value = 1469598103934665603ull;
  void add(const rgb_pixel& p, std::uint32_t maxval) {
    if (p.red > maxval || p.green > maxval || p.blue > maxval) std::abort();
    // Each sample is XORed in, then the value is multiplied, wrapping modulo 2^64.
    for (std::uint32_t s : {p.red, p.green, p.blue}) value = (value ^ s) * 1099511628211ull;
  }
};

std::string described(std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
                      const image_hash& hash) {
  // A read that succeeds with an empty size or a maxval outside 1 to 65535 aborts, so every
  // successful outcome is a valid image.
  if (cols == 0 || rows == 0 || maxval == 0 || maxval > 65535) std::abort();
  return std::to_string(cols) + " " + std::to_string(rows) + " " + std::to_string(maxval) +
         " " + std::to_string(hash.value);
}

// Reads the whole image with ppm_readppm, from memory or, with as_file, from the other stream kind
// memory_stream makes. A pm_failure's message is the outcome, so the paths must also agree on how
// they fail.
std::string whole_outcome(const std::uint8_t* data, std::size_t size, bool as_file) {
  memory_stream in(std::string(reinterpret_cast<const char*>(data), size), as_file);
  if (in.stream == nullptr) std::abort();
  try {
    std::uint32_t cols = 0, rows = 0, maxval = 0;
    const image_rows image = ppm_readppm(in.stream, cols, rows, maxval);
    // The row table must hold exactly the rows the reader reports.
    if (image.rows.size() != rows) std::abort();
    image_hash hash;
    for (std::uint32_t r = 0; r < rows; ++r) {
      for (std::uint32_t c = 0; c < cols; ++c) hash.add(image[r][c], maxval);
    }
    return described(cols, rows, maxval, hash);
  } catch (const pm_failure& failure) {
    return failure.what();
  }
}

std::string piece_outcome(const std::uint8_t* data, std::size_t size, std::size_t piece) {
  memory_stream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    image_reader reader(in.stream);
    std::vector<rgb_pixel> pixels(piece);
    image_hash hash;
    while (!reader.done()) {
      // A read is capped at the pixels left in the current row, so it never crosses a row end.
      // With piece 3 and cols 5, each row is read as 3 then 2.
      const std::size_t count = std::min<std::size_t>(piece, reader.cols() - reader.col());
      reader.read({pixels.data(), count});
      for (std::size_t i = 0; i < count; ++i) hash.add(pixels[i], reader.maxval());
    }
    return described(reader.cols(), reader.rows(), reader.maxval(), hash);
  } catch (const pm_failure& failure) {
    return failure.what();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // These inputs are skipped because their headers claim images large enough to pass libFuzzer's
  // malloc limit.
  if (claims_large_interlaced_png({data, size}) || claims_large_rle_bmp({data, size}) ||
      claims_large_webp({data, size})) {
    return 0;
  }
  const std::string from_memory = whole_outcome(data, size, false);
  const std::string from_file = whole_outcome(data, size, true);
  // The piece size ranges from 1 to 7 and varies with the input: an input of 10 bytes is read 4
  // pixels at a time.
  const std::string in_pieces = piece_outcome(data, size, 1 + size % 7);
  // Any difference between the three outcomes is printed in full, then aborts the run.
  if (from_memory != from_file || from_memory != in_pieces) {
    std::fprintf(stderr, "memory: %s\nfile:   %s\npieces: %s\n", from_memory.c_str(),
                 from_file.c_str(), in_pieces.c_str());
    std::abort();
  }
  return 0;
}
