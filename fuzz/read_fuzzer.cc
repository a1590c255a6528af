// The reader on arbitrary bytes: it reports or gives a valid image, and
// gives the same outcome whether or not it knows the input's size.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "imagelib/vorlix.h"

namespace {

std::string outcome(const std::uint8_t* data, std::size_t size, bool as_file) {
  std::FILE* stream = open_bytes(data, size, as_file);
  if (stream == nullptr) std::abort();
  std::string result;
  try {
    std::uint32_t cols = 0, rows = 0, maxval = 0;
    const image_rows image = ppm_readppm(stream, cols, rows, maxval);
    if (cols == 0 || rows == 0 || maxval == 0 || maxval > 65535 ||
        image.rows.size() != rows) {
      std::abort();
    }
    std::uint64_t hash = 1469598103934665603ull;
    for (std::uint32_t r = 0; r < rows; ++r) {
      for (std::uint32_t c = 0; c < cols; ++c) {
        const rgb_pixel p = image[r][c];
        if (p.red > maxval || p.green > maxval || p.blue > maxval) std::abort();
        for (std::uint32_t s : {p.red, p.green, p.blue}) hash = (hash ^ s) * 1099511628211ull;
      }
    }
    result = std::to_string(cols) + " " + std::to_string(rows) + " " +
             std::to_string(maxval) + " " + std::to_string(hash);
  } catch (const pm_failure& failure) {
    result = failure.what();
  }
  std::fclose(stream);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string from_memory = outcome(data, size, false);
  const std::string from_file = outcome(data, size, true);
  if (from_memory != from_file) {
    std::fprintf(stderr, "memory: %s\nfile:   %s\n", from_memory.c_str(), from_file.c_str());
    std::abort();
  }
  return 0;
}
